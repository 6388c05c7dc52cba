// Report: one list of fields, rendered as JSON that any parser reads and as
// text, with the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cli/report/Report.h"

namespace {

using vyr_cli::Json;
using vyr_cli::Report;

// Builds one Report that the JSON test and the text test both render, so the two forms are judged
// on the same fields. It holds values that are awkward to write: a Latin-1 byte, an escape
// character, numbers that are not finite, a nested report and a list. The third argument is the
// field's text, with {} standing for the value. The last test checks how whole documents are
// joined.
Report Described() {
    Report profile;
    profile.Add("description", "Caf\xE9 RGB\x1b[2J", "\n  description \"{}\"");
    profile.Add("whitePoint", Json::array({0.9642, 1.0, 0.8249}), ", white {}");
    Report r;
    r.Add("file", "photo.jpg", "{}: ");
    r.Add("width", 64, "{}x");
    r.Add("height", 48, "{}");
    // A false flag is in the JSON as false but adds nothing to the text, which goes from 64x48
    // straight to gray.
    r.Flag("alpha", false, ", alpha");
    r.Flag("gray", true, ", gray");
    r.Add("mean", std::numeric_limits<double>::quiet_NaN(), ", mean {}");
    r.Add("peak", std::numeric_limits<double>::infinity());
    r.Add("copyright", "\xFF\xFE");
    r.Nest("profile", profile);
    r.List("pages", {Report().Add("page", 1, "\n  page {}"), Report().Add("page", 2, ", {}")});
    r.Say("\nend");
    return r;
}

TEST(Report, JsonIsValidUtf8WithNonFiniteNumbersAsNull) {
    const std::string text = vyr_cli::JsonText(Described().ToJson());
    // nlohmann's parser refuses invalid UTF-8 and bare nan.
    const Json parsed = Json::parse(text);
    EXPECT_EQ(parsed["file"], "photo.jpg");
    EXPECT_EQ(parsed["profile"]["description"], "Caf\xEF\xBF\xBD RGB\x1b[2J");
    // Each invalid byte becomes its own U+FFFD, three bytes long in UTF-8, so FF FE turns into six
    // bytes.
    EXPECT_EQ(parsed["copyright"], "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(parsed["mean"].is_null());
    EXPECT_TRUE(parsed["peak"].is_null());
    EXPECT_EQ(parsed["alpha"], false);
    EXPECT_EQ(parsed["pages"][1]["page"], 2);
    // The members keep their order; one a line, a plain list on one line.
    EXPECT_LT(text.find("\"file\""), text.find("\"width\""));
    EXPECT_LT(text.find("\"width\""), text.find("\"height\""));
    EXPECT_NE(text.find("\"whitePoint\": [0.9642, 1.0, 0.8249]"), std::string::npos) << text;
    EXPECT_NE(text.find("\\u001b[2J"), std::string::npos) << text;
}

TEST(Report, TextHoldsTheSameFieldsEscaped) {
    EXPECT_EQ(Described().Text(),
              "photo.jpg: 64x48, gray, mean nan\n"
              "  description \"Caf\\xe9 RGB\\x1b[2J\", white 0.9642 1 0.8249\n"
              "  page 1, 2\n"
              "end\n");
}

TEST(Report, DocumentsAreOneObjectOrAnArray) {
    const Json one = Report().Add("file", "a").ToJson(), two = Report().Add("file", "b").ToJson();
    EXPECT_EQ(Json::parse(vyr_cli::JsonDocuments({one})), one);
    EXPECT_EQ(Json::parse(vyr_cli::JsonDocuments({one, two})), Json::array({one, two}));
}

}  // namespace
