// Picture formats by file name, SVG rendered as PDF and PNG through librsvg loaded at run time (or refused), and a binary linked without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pictures/picture_format.hpp"
#include "pictures/picture_rendering.hpp"
#include "support/shell_command.hpp"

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

// Threads that render at once, the first time in the process, share one load
// of the libraries and get the same picture.
TEST(PictureRendering, FirstRenderingsOnSeveralThreadsAgree) {
    constexpr int thread_count = 4;
    std::vector<std::string> pictures(thread_count);
    std::vector<std::thread> threads;
    for (int k = 0; k < thread_count; ++k) {
        threads.emplace_back([&pictures, k] { pictures[k] = render_picture(small_svg, PictureFormat::png); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(pictures[0].substr(0, 8), "\x89PNG\r\n\x1a\n");
    for (int k = 1; k < thread_count; ++k) EXPECT_EQ(pictures[k], pictures[0]) << "thread " << k;
}

// A library that is missing, or that lacks a function the rendering calls,
// is refused in the dynamic loader's words, with the package to install.
TEST(PictureRendering, LibrariesThatCannotBeLoadedAreNamed) {
    const std::string before = "this tracekit writes PNG through librsvg and cairo, which cannot be loaded (";
    const std::string after = "): install the Debian package librsvg2-2 to write PDF and PNG";
    const RenderingLibraries installed = installed_rendering_libraries;
    struct Case { RenderingLibraries libraries; std::string failure; };
    const Case cases[] = {
        {{"libtracekit-missing.so.0", installed.cairo, installed.gobject, installed.glib},
         "libtracekit-missing.so.0: cannot open shared object file: No such file or directory"},
        {{installed.rsvg, installed.cairo, installed.gobject, "libtracekit-missing.so.1"},
         "libtracekit-missing.so.1: cannot open shared object file: No such file or directory"},
        // A library that loads but has none of the functions looked up in it.
        {{"libm.so.6", installed.cairo, installed.gobject, installed.glib}, "undefined symbol: rsvg_handle_new_from_data"},
        {{installed.rsvg, "libm.so.6", installed.gobject, installed.glib}, "undefined symbol: cairo_status_to_string"},
        {{installed.rsvg, installed.cairo, "libm.so.6", installed.glib}, "undefined symbol: g_object_unref"},
        {{installed.rsvg, installed.cairo, installed.gobject, "libm.so.6"}, "undefined symbol: g_error_free"},
    };
    for (const Case& c : cases) {
        const std::string refusal = rendering_refusal_with(c.libraries, PictureFormat::png);
        ASSERT_GT(refusal.size(), before.size() + after.size()) << refusal;
        EXPECT_EQ(refusal.substr(0, before.size()), before);
        EXPECT_EQ(refusal.substr(refusal.size() - after.size()), after);
        // The loader names the library it looked in before a missing symbol.
        EXPECT_NE(refusal.find(c.failure + after), std::string::npos) << refusal;
    }
    EXPECT_EQ(rendering_refusal_with(installed, PictureFormat::pdf), "");
}

#else

TEST(PictureRendering, RefusedWithoutLibrsvg) {
    for (const PictureFormat format : {PictureFormat::pdf, PictureFormat::png}) {
        const std::string refusal = rendering_refusal(format);
        EXPECT_EQ(refusal, std::string("this tracekit writes pictures as SVG only and cannot write ") +
                               picture_format_name(format) +
                               ": install the Debian package librsvg2-dev and build tracekit again to write PDF and PNG");
        EXPECT_EQ(rendering_refusal_with(installed_rendering_libraries, format), refusal);
        try {
            render_picture(small_svg, format);
            ADD_FAILURE() << "rendered without librsvg";
        } catch (const PictureRenderError& failure) {
            EXPECT_EQ(failure.what(), refusal);
        }
    }
}

#endif

// The tracekit binary is linked with none of the rendering's libraries, nor
// with those they bring: they are loaded only for a PDF or PNG picture.
TEST(PictureRendering, BinaryLinksNoRenderingLibrary) {
    std::string found_tool;
    ASSERT_EQ(testing::run_shell_command("command -v readelf", found_tool), 0)
        << "readelf not found: install the Debian package binutils (tools/install_test_tools.sh)";
    std::string dynamic_section;
    ASSERT_EQ(testing::run_shell_command("readelf -d '" TRACEKIT_BINARY "'", dynamic_section), 0) << dynamic_section;
    std::vector<std::string> needed;
    std::istringstream lines(dynamic_section);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find("(NEEDED)");
        const std::size_t name = line.find('[', open);
        if (open == std::string::npos || name == std::string::npos) continue;
        needed.push_back(line.substr(name + 1, line.find(']', name) - name - 1));
    }
    ASSERT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << dynamic_section;
    for (const std::string& library : needed) {
        for (const char* unwanted : {"rsvg", "cairo", "glib", "gobject", "pango"}) {
            EXPECT_EQ(library.find(unwanted), std::string::npos) << "tracekit is linked with " << library;
        }
    }
}

}  // namespace
}  // namespace tracekit
