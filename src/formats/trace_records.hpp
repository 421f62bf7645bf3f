// The records that carry a trace data file's content in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tracekit {

// No-value marker of a critical frequency: not observed, or cannot be scaled.
constexpr float no_critical_frequency = 99.0f;

constexpr std::size_t station_name_length = 120;

struct StationConstants {
    std::string station_name = std::string(station_name_length, ' ');  // always 120 characters
    float latitude = 0.0f;       // degrees, north positive
    float longitude = 0.0f;      // degrees east
    float gyrofrequency = 0.0f;  // MHz
    float dip_angle = 0.0f;      // degrees
    float sunspot_number = 0.0f; // 12-month smoothed
};

// Universal Time; year as typed or read (two or four digits).
struct ObservationTime {
    std::int16_t year = 0;
    std::int16_t month = 0;
    std::int16_t day = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
};

struct TracePoint {
    float frequency = 0.0f;       // MHz
    float virtual_height = 0.0f;  // km
};

enum class Layer { e, f1, f2 };

// The layers from the lowest up, their order in an ionogram.
constexpr Layer layers_upward[] = {Layer::e, Layer::f1, Layer::f2};

// What is fixed about a layer, from the trace data file to the PRX record.
struct LayerFacts {
    const char* name;                      // "E", "F1", "F2"
    int capacity;                          // trace points the layer holds
    int grid_capacity;                     // grid frequencies its PRX record groups hold
    int heights_group;                     // PRX group of its resampled heights, km
    int frequencies_group;                 // PRX group of its grid frequencies, MHz
    int critical_frequency_value;          // position (from 1) of its critical frequency in PRX group 4
    int first_frequency_value;             // position of its lowest frequency there (F1 and F2 share 7)
    const char* critical_frequency_error;  // fatal data errors of its lines in a trace data file
    const char* trace_error;
};

// Indexed by layer.
constexpr LayerFacts layer_fact_table[] = {
    {"E", 50, 150, 17, 21, 9, 8, " foE DATA ERROR OR foE IS TOO SMALL!", " E TRACE DATA ERROR!"},
    {"F1", 100, 150, 12, 16, 2, 7, " foF1 DATA ERROR OR foF1 <= foE!", " F1 TRACE DATA ERROR!"},
    {"F2", 200, 400, 7, 11, 1, 7, " foF2 DATA ERROR OR foF2 <= foE OR foF2 <= foF1!", " F2 TRACE DATA ERROR!"},
};

constexpr const LayerFacts& layer_facts(Layer layer) { return layer_fact_table[static_cast<std::size_t>(layer)]; }

struct LayerTrace {
    float critical_frequency = no_critical_frequency;  // MHz
    int point_count = 0;
    std::vector<TracePoint> points;  // sized to the layer's capacity; the first point_count are the trace
};

// An empty trace of the given layer, every capacity entry 0.0.
inline LayerTrace empty_layer_trace(Layer layer) {
    LayerTrace trace;
    trace.points.assign(static_cast<std::size_t>(layer_facts(layer).capacity), TracePoint{});
    return trace;
}

struct IonogramRecord {
    ObservationTime time;
    LayerTrace e_layer = empty_layer_trace(Layer::e);
    LayerTrace f1_layer = empty_layer_trace(Layer::f1);
    LayerTrace f2_layer = empty_layer_trace(Layer::f2);
};

inline LayerTrace& layer_trace(IonogramRecord& record, Layer layer) {
    return layer == Layer::e ? record.e_layer : layer == Layer::f1 ? record.f1_layer : record.f2_layer;
}
inline const LayerTrace& layer_trace(const IonogramRecord& record, Layer layer) {
    return layer == Layer::e ? record.e_layer : layer == Layer::f1 ? record.f1_layer : record.f2_layer;
}

}  // namespace tracekit
