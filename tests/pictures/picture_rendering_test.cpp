// Picture formats by file name, and SVG rendered as PDF and PNG (or refused by a tracekit built without librsvg).
#include <gtest/gtest.h>

#include <string>

#include "pictures/picture_format.hpp"
#include "pictures/picture_rendering.hpp"

namespace tracekit {
namespace {

TEST(PictureFormat, ToldByTheExtensionInAnyCase) {
    struct Case { const char* name; PictureFormat format; };
    const Case cases[] = {
        {"DAY.pdf", PictureFormat::pdf},     {"DAY.PDF", PictureFormat::pdf},   {"a/b.Pdf", PictureFormat::pdf},
        {"DAY.png", PictureFormat::png},     {"DAY.PnG", PictureFormat::png},   {"dir.pdf/DAY.png", PictureFormat::png},
        {"DAY.svg", PictureFormat::svg},     {"DAY", PictureFormat::svg},       {"-", PictureFormat::svg},
        {"DAY.pdf.svg", PictureFormat::svg}, {"DAYpdf", PictureFormat::svg},    {"DAY.pngx", PictureFormat::svg},
        {"DAY.png ", PictureFormat::svg},    {"/dev/stdout", PictureFormat::svg},
    };
    for (const Case& c : cases) EXPECT_EQ(picture_format(c.name), c.format) << c.name;
}

// A picture 30 pixels wide and 20 high.
const std::string small_svg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\" viewBox=\"0 0 30 20\">"
    "<rect x=\"0\" y=\"0\" width=\"30\" height=\"20\" fill=\"#f4f4f4\"/></svg>\n";

#if TRACEKIT_RENDERS_PICTURES

TEST(PictureRendering, PdfAndPngOfTheSvgsSize) {
    const std::string png = render_picture(small_svg, PictureFormat::png);
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\x1e\0\0\0\x14", 8)) << "30 x 20 pixels";
    const std::string pdf = render_picture(small_svg, PictureFormat::pdf);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    // 30 x 20 pixels at 96 per inch are 22.5 x 15 points.
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 22.5 15 ]"), std::string::npos) << pdf.substr(0, 2000);
}

TEST(PictureRendering, SvgThatCannotBeRenderedSaysWhy) {
    struct Case { std::string svg; std::string message; };
    const Case cases[] = {
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\"", "the SVG picture cannot be read: "},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"/>",
         "the SVG picture has no width and height in pixels"},
    };
    for (const Case& c : cases) {
        for (const PictureFormat format : {PictureFormat::pdf, PictureFormat::png}) {
            try {
                render_picture(c.svg, format);
                ADD_FAILURE() << c.svg << " was rendered";
            } catch (const PictureRenderError& failure) {
                const std::string said = failure.what();
                EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
                // librsvg's own words follow the colon.
                if (c.message.back() == ' ') {
                    EXPECT_GT(said.size(), c.message.size() + 3) << said;
                }
            }
        }
    }
    EXPECT_EQ(rendering_refusal(PictureFormat::pdf), "");
    EXPECT_THROW(render_picture(small_svg, PictureFormat::svg), PictureRenderError);
}

#else

TEST(PictureRendering, RefusedWithoutLibrsvg) {
    for (const PictureFormat format : {PictureFormat::pdf, PictureFormat::png}) {
        const std::string refusal = rendering_refusal(format);
        EXPECT_EQ(refusal, std::string("this tracekit writes pictures as SVG only and cannot write ") +
                               picture_format_name(format) +
                               ": install the Debian package librsvg2-dev and build tracekit again to write PDF and PNG");
        try {
            render_picture(small_svg, format);
            ADD_FAILURE() << "rendered without librsvg";
        } catch (const PictureRenderError& failure) {
            EXPECT_EQ(failure.what(), refusal);
        }
    }
}

#endif

}  // namespace
}  // namespace tracekit
