// One PRX record written on its own through the writer, for the tests and the fuzz targets.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "formats/prx_writer.hpp"

namespace tracekit::testing {

// Appends one record to prx_file at once, with field texts of its own.
inline void write_prx_record(std::ostream& prx_file, const PrxRecord& record) {
    PrxFieldTexts texts;
    PrxOutput output{prx_file, texts};
    append_prx_record(output, record);
    flush_prx_output(output);
}

// The text of one record, as write_prx_record writes it.
inline std::string format_prx_record(const PrxRecord& record) {
    std::ostringstream text;
    write_prx_record(text, record);
    return text.str();
}

}  // namespace tracekit::testing
