// The main-field model: its coefficient table and the recursion that evaluates it.
#include "models/main_field.hpp"

#include <cmath>

#include "models/angles.hpp"

namespace tracekit {

// Computes the strength, dip and modified dip of the Earth's main field at a point from the
// coefficients below. compute_main_field turns the point into an Earth-centred position, folds the
// degrees downward into four sums, builds the field vector from these and projects it on the local
// vertical. Counted from 1, degree d starts at entry d^2 + 1 and holds 2d + 1 values: the axial
// one, then a pair for each order. The recursion finds neighbouring terms by this layout alone, so
// a value added or moved would pair the wrong terms.
const std::array<float, main_field_coefficient_count> main_field_coefficients = {
    // degree 0
    0.0f,
    // degree 1
    0.1506723f, 0.0101742f, -0.0286519f,
    // degree 2
    0.0092606f, -0.0130846f, 0.0089594f, -0.0136808f, -0.0001508f,
    // degree 3
    -0.0093977f, 0.013065f, 0.002052f, -0.0121956f, -0.0023451f, -0.0208555f, 0.0068416f,
    // degree 4
    -0.0142659f, -0.0093322f, -0.0021364f, -0.007891f, 0.0045586f, 0.0128904f, -0.0002951f, -0.0237245f,
    0.0289493f,
    // degree 5
    0.0074605f, -0.0105741f, -0.0005116f, -0.0105732f, -0.0058542f, 0.0033268f, 0.0078164f, 0.0211234f,
    0.0099309f, 0.0362792f, -0.020107f,
    // degree 6
    -0.004635f, -0.0058722f, 0.0011147f, -0.0013949f, -0.0108838f, 0.0322263f, -0.014739f, 0.0031247f,
    0.0111986f, -0.0109394f, 0.0058112f, 0.2739046f, -0.0155682f,
    // degree 7
    -0.0253272f, 0.0163782f, 0.020573f, 0.0022081f, 0.0112749f, -0.0098427f, 0.0072705f, 0.0195189f,
    -0.0081132f, -0.0071889f, -0.057997f, -0.0856642f, 0.188426f, -0.7391512f, 0.1210288f,
    // degree 8
    -0.0241888f, -0.0052464f, -0.0096312f, -0.0044834f, 0.0201764f, 0.0258343f, 0.0083033f, 0.0077187f,
    0.0586055f, 0.0102236f, -0.0396107f, -0.016786f, -0.2019911f, -0.5810815f, 0.0379916f, 3.7508268f,
    1.813303f,
    // degree 9
    -0.056425f, -0.0557352f, 0.1335347f, -0.0142641f, -0.1024618f, 0.0970994f, -0.075183f, -0.1274948f,
    0.0402073f, 0.038629f, 0.1883088f, 0.183896f, -0.7848989f, 0.7591817f, -0.9302389f, -0.856096f,
    0.663325f, -4.636387f, -13.259928f,
    // degree 10
    0.1002136f, 0.0855714f, -0.0991981f, -0.0765378f, -0.0455264f, 0.1169326f, -0.2604067f, 0.1800076f,
    -0.2223685f, -0.6347679f, 0.5334222f, -0.3459502f, -0.1573697f, 0.8589464f, 1.781599f, -6.3347645f,
    -3.1513653f, -9.992775f, 13.332764f, -35.48973f, 37.346634f,
    // degree 11
    -0.5257398f, 0.0571474f, -0.5421217f, 0.240477f, -0.1747774f, -0.3433644f, 0.4829708f, 0.3935944f,
    0.4885033f, 0.8488121f, -0.7640999f, -1.8884945f, 3.2930784f, -7.349723f, 0.1672821f, -0.2306652f,
    10.578215f, 12.6031065f, 8.657974f, 215.521f, -27.141922f, 22.340576f, 1108.6394f,
};

namespace {

constexpr float equatorial_radius_squared = 40680924.0f;  // km^2, semi-major axis 6378.16 km
constexpr float polar_radius_squared = 40408588.0f;       // km^2, semi-minor axis 6356.775 km
// Must stay the difference of the two squares above: 40680924 - 40408588 = 272336. The ellipsoid
// term relies on it to reach the polar radius at latitude 90.
constexpr float radius_squares_difference = 272336.0f;    // km^2
constexpr float reference_radius = 6371.2f;               // km, unit of the Cartesian position

}  // namespace

// The height is in km above the ellipsoid, since it is added to the ellipsoid's radii; the angles
// go in and come out in degrees. Intermediate results are rounded to float when stored, also
// inside the recursion, so merging steps can change the last digits.
void compute_main_field(float latitude, float longitude, float height, float& total_field,
                        float& dip, float& modified_dip) {
    // Both tables are numbered from 1 below, as the recursion is written;
    // entry 0 of the work array is unused.
    const auto c = [](int j) { return double(main_field_coefficients[static_cast<std::size_t>(j - 1)]); };
    // Holds running sums, while the table itself stays unchanged, so the second pass below can
    // start again from the same coefficients.
    std::array<float, main_field_coefficient_count + 1> terms{};
    const auto w = [&terms](int j) { return double(terms[static_cast<std::size_t>(j)]); };
    const auto set_w = [&terms](int j, double value) { terms[static_cast<std::size_t>(j)] = static_cast<float>(value); };

    // Earth-centred Cartesian position in reference radii.
    const float lat_sine = static_cast<float>(std::sin(double(latitude) * double(degree_to_radian)));
    const float lat_cosine = static_cast<float>(std::cos(double(latitude) * double(degree_to_radian)));
    // Equals sqrt(a^2 cos^2 + b^2 sin^2) of the latitude. At height 0 the equator gives rho =
    // 6378.16 / 6371.2 = 1.00109 and the pole z = 6356.775 / 6371.2 = 0.99774.
    const float ellipsoid_term = static_cast<float>(std::sqrt(
        double(equatorial_radius_squared) - double(radius_squares_difference) * double(lat_sine) * double(lat_sine)));
    const float lon_cosine = static_cast<float>(std::cos(double(longitude) * double(degree_to_radian)));
    const float lon_sine = static_cast<float>(std::sin(double(longitude) * double(degree_to_radian)));
    const float z = static_cast<float>((double(height) + double(polar_radius_squared) / double(ellipsoid_term)) *
                                       double(lat_sine) / double(reference_radius));
    const float rho = static_cast<float>((double(height) + double(equatorial_radius_squared) / double(ellipsoid_term)) *
                                         double(lat_cosine) / double(reference_radius));
    const float x = static_cast<float>(double(rho) * double(lon_cosine));
    const float y = static_cast<float>(double(rho) * double(lon_sine));
    // With r the distance from the centre, u1 to u3 are the position divided by r^2, so each
    // degree folded down brings in a further factor of 1/r.
    const float inverse_square =
        static_cast<float>(1.0 / (double(x) * double(x) + double(y) * double(y) + double(z) * double(z)));
    const float u1 = static_cast<float>(double(x) * double(inverse_square));
    const float u2 = static_cast<float>(double(y) * double(inverse_square));
    const float u3 = static_cast<float>(double(z) * double(inverse_square));

    // Downward recursion over the degrees; the highest degree starts as the coefficients.
    constexpr int n = main_field_degree;
    // For degree 11 these are entries 122 to 144. Neither pass writes to them, so both start from
    // the same values.
    for (int j = n * n + 1; j <= n * n + 2 * n + 1; ++j) set_w(j, c(j));
    // The two passes differ only in the divisor of f and in where they stop. The pass with k = 1
    // runs down to degree 0 and leaves w(1); the one with k = 3 stops at degree 1 and replaces
    // w(2) to w(4). Their order matters: run last, k = 1 would overwrite those three with its own
    // values.
    for (const int k : {1, 3}) {
        int i = 2 * n - 1;
        int top = n * n + 1;
        while (true) {
            // i is the number of terms in the next lower degree, so low is where that degree
            // starts: from top = 122 and i = 21 it is 101 = 10^2 + 1. Writes go to low up to top -
            // 1 and reads come from top upward, so the order of the writes within a step does not
            // matter.
            const int low = top - i;
            const float f = static_cast<float>(2.0 / double(i - k + 2));
            const float xf = static_cast<float>(double(u1) * double(f));
            const float yf = static_cast<float>(double(u2) * double(f));
            const float zf = static_cast<float>(2.0 * double(u3) * double(f));
            const double X = xf, Y = yf, Z = zf;
            i = i - 2;
            if (i >= 2) {
                for (int m = 3; m <= i; m += 2) {
                    set_w(low + m + 1, c(low + m + 1) + Z * w(top + m + 1) +
                                           X * (w(top + m + 3) - w(top + m - 1)) -
                                           Y * (w(top + m + 2) + w(top + m - 2)));
                    set_w(low + m, c(low + m) + Z * w(top + m) + X * (w(top + m + 2) - w(top + m - 2)) +
                                       Y * (w(top + m + 3) + w(top + m - 1)));
                }
            }
            // Order 1 stands apart from the loop because its lower neighbour, the axial term
            // w(top), is a single value and not a pair. When degree 0 is the target, i is -1 and
            // only the axial line below runs.
            if (i >= 1) {
                set_w(low + 2, c(low + 2) + Z * w(top + 2) + X * w(top + 4) - Y * (w(top + 3) + w(top)));
                set_w(low + 1, c(low + 1) + Z * w(top + 1) + Y * w(top + 4) + X * (w(top + 3) - w(top)));
            }
            set_w(low, c(low) + Z * w(top) + 2.0 * (X * w(top + 1) + Y * w(top + 2)));
            top = low;
            // Pass 1 leaves here with i = -1, after writing w(1); pass 3 leaves with i = 1, after
            // writing w(2) to w(4).
            if (i < k) break;
        }
    }

    // Cartesian field vector, gauss.
    const float s = static_cast<float>(0.5 * w(1) + 2.0 * (w(2) * double(u3) + w(3) * double(u1) + w(4) * double(u2)));
    // This is 2 / r^3. With the coefficient 0.1506723 alone and r = 1, the equator has s = 0 and
    // bz = 0.301 gauss; at the north pole s = 0.452 and bz = -0.603.
    const float t = static_cast<float>(2.0 * double(inverse_square) * std::sqrt(double(inverse_square)));
    const float bx = static_cast<float>(double(t) * (w(3) - double(s) * double(x)));
    const float by = static_cast<float>(double(t) * (w(4) - double(s) * double(y)));
    const float bz = static_cast<float>(double(t) * (w(2) - double(s) * double(z)));
    total_field = static_cast<float>(std::sqrt(double(bx) * double(bx) + double(by) * double(by) + double(bz) * double(bz)));

    // Downward component along the inward normal of the ellipsoid.
    const float b_rho = static_cast<float>(double(by) * double(lon_sine) + double(bx) * double(lon_cosine));
    // Positive when the field points into the ground, as at the north pole, where bz is negative;
    // the dip takes its sign from this.
    const float b_down = static_cast<float>(-double(bz) * double(lat_sine) - double(b_rho) * double(lat_cosine));

    const float dip_radians =
        static_cast<float>(std::asin(clamp_unit(double(b_down) / double(total_field))));
    // The dip must be in radians here, as its square is added to a plain cosine. A dip of 60
    // degrees at latitude 60 gives 1.0472 / sqrt(1.0966 + 0.5) = 0.829, a modified dip of about 56
    // degrees.
    const float modified_dip_radians = static_cast<float>(std::asin(
        clamp_unit(double(dip_radians) / std::sqrt(double(dip_radians) * double(dip_radians) + double(lat_cosine)))));
    dip = static_cast<float>(double(dip_radians) / double(degree_to_radian));
    modified_dip = static_cast<float>(double(modified_dip_radians) / double(degree_to_radian));
}

}  // namespace tracekit
