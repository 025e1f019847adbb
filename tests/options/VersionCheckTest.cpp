#include "app/VersionCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace fabricor {
namespace {

struct VersionCase {
    const char* text;
    int number;        // Conv_Version
    bool newerThanOwn; // Check_Version against the program's own "1.001"
};

// Replies of the version service and version texts, with what they read as.
const VersionCase kVersionCases[] = {
    {"1.001", 1001, false},
    {"VER. 1.001", 1001, false}, // equal to the own version: nothing new
    {"VER. 1.002", 1002, true},
    {"VER. 1.010", 1010, true},
    {"VER. 2.000", 2000, true},
    {"VER. 0.999", 999, false},
    {"ver. 0.000", 0, false}, // "no version known", in lower case
    {"VER. 0.000", 0, false},
    // Check_Version trims and upper-cases the reply first; Conv_Version alone splits at the
    // leading blank and then reads "ver. 1.002", which is no version.
    {"  ver. 1.002\r\n", -1, true},
    {"VER.   1.002  ", 1002, true}, // blanks after the first one are trimmed away
    {"VER. 2.1", -1, false},        // shorter than d.ddd
    {"VER. 1.00", -1, false},
    {"", -1, false},
    {"   ", -1, false},
    {"garbage", -1, false},
    {"<html><body>Not Found</body></html>", -1, false},
    {"VER.1.002", -1, false}, // no blank: the whole text is read, "V" is no digit
    {"VER. -.002", -1, false},
    {"VER. +1.002", -1, false},
    {"VER. 1,002", 1002, true},  // the point itself is not examined
    {"VER. 1.0029", 1002, true}, // characters after the fifth are not examined
    {"VER. 1.002 beta", 1002, true},
    {"VER. \xC2\xB9.002", -1, false}, // a superscript one is no digit
};

TEST(VersionCheck, ReadsVersionTextsAndComparesWithTheOwnVersion) {
    for (const auto& c : kVersionCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Conv_Version(c.text), c.number);
        EXPECT_EQ(Check_Version(c.text), c.newerThanOwn);
    }
}

TEST(VersionCheck, AnOwnVersionThatIsNotAVersionNeverReportsANewOne) {
    EXPECT_FALSE(Check_Version("VER. 9.999", "dev"));
    EXPECT_TRUE(Check_Version("VER. 1.000", "0.999"));
    EXPECT_FALSE(Check_Version("VER. 0.000", "0.000"));
}

TEST(VersionCheck, RequestAndLinksOfTheMakersSite) {
    EXPECT_EQ(versionRequestTarget("CFZ4R09"), "/home/download/GetversionSW.asp?nomesw=CFZ4R09");
    // A program code can never add a parameter or end the query.
    EXPECT_EQ(versionRequestTarget("A&b=c #d"), "/home/download/GetversionSW.asp?nomesw=A%26b%3Dc%20%23d");
    EXPECT_EQ(downloadPageUrl("http://host.test/"), "http://host.test/Home/download/download.asp#GWZ4R09");
    EXPECT_EQ(homePageUrl("CFZ4R09", "http://host.test"), "http://host.test/HOME/default.asp?frompg=CFZ4R09");
    EXPECT_EQ(webAddressText("https://www.host.test/"), "www.host.test");
    EXPECT_EQ(webAddressText("www.host.test"), "www.host.test");
}

// Answers requests from the test, and remembers what was asked.
class RecordingGetter : public HttpGetter {
public:
    void get(const std::string& target, Done done) override {
        targets.push_back(target);
        m_done = std::move(done);
    }
    bool pending() const override { return static_cast<bool>(m_done); }
    void cancel() override { m_done = nullptr; }
    void reply(const std::string& body) {
        Done done = std::move(m_done);
        m_done = nullptr;
        done(body);
    }
    std::vector<std::string> targets;

private:
    Done m_done;
};

TEST(VersionCheck, RequestAsksForTheProgramCodeAndComparesWithTheProgramVersion) {
    SharedState state;
    state.SW_Code = "CFZ4R09";
    state.SW_Version = "1.005";
    RecordingGetter getter;
    struct Case {
        const char* reply;
        bool newer;
    };
    for (const Case c :
         {Case{"VER. 1.006", true}, Case{"VER. 1.005", false}, Case{"VER. 1.002", false}, Case{"", false}}) {
        SCOPED_TRACE(c.reply);
        std::optional<bool> result;
        requestVersionCheck(getter, state, [&](bool newer) { result = newer; });
        ASSERT_FALSE(result.has_value()) << "the answer comes later, not from inside the request";
        getter.reply(c.reply);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.newer);
    }
    ASSERT_EQ(getter.targets.size(), 4u);
    EXPECT_EQ(getter.targets.front(), "/home/download/GetversionSW.asp?nomesw=CFZ4R09");
}

} // namespace
} // namespace fabricor
