// A document with one attribute written twice on an element is refused by every reader alike:
// the load, each document's reader (what the windows show), the compile and fabricor-cli.
#include "CompilerTestSupport.h"
#include "common/XmlDoc.h"
#include "compiler/Layout.h"
#include "knx/KnxDocument.h"
#include "lorawan/LoRaWANDocument.h"
#include "pargen/ParGenDocument.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fabricor {
namespace {

using test::TempDir;
using test::writeFile;

struct Case {
    std::string_view file;
    std::string xml;
    const char* element;
    const char* attribute;
};

// Each document with its own repeated attribute; the second copy differs, so a reader that took
// either one would read something plausible.
std::vector<Case> cases() {
    return {
        {layout::kParGenFile,
         "<Par_Gen><Mode_Fabricore kind=\"a\" kind=\"b\">LoRaWAN Gateway</Mode_Fabricore></Par_Gen>",
         "Mode_Fabricore", "kind"},
        {layout::kKnxFile,
         "<BACnet_to_KNX><KNX_in_Write>\n<row Enable=\"Y\" Position=\"0\" Length=\"1\" Position=\"9\"/>"
         "</KNX_in_Write></BACnet_to_KNX>",
         "row", "Position"},
        {layout::kLoRaWANFile,
         "<LoRaWAN_Gateway><LoRaWAN_Devices_List><LoRaWAN_Device Enable=\"Y\" DeviceEUI=\"0011223344556677\" "
         "DeviceEUI=\"8899AABBCCDDEEFF\"/></LoRaWAN_Devices_List></LoRaWAN_Gateway>",
         "LoRaWAN_Device", "DeviceEUI"},
    };
}

void expectNames(const std::string& text, const Case& c) {
    EXPECT_NE(text.find(std::string(c.file)), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + std::string(c.element) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + std::string(c.attribute) + "\" twice"), std::string::npos) << text;
}

TEST(RepeatedAttribute, EveryReaderRefusesTheDocumentNamingElementAndAttribute) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.file));
        TempDir project;
        const auto path = project / std::string(c.file);
        writeFile(path, c.xml);

        pugi::xml_document doc;
        const XmlLoad load = loadXmlFile(path, doc);
        EXPECT_EQ(load.state, LoadState::Broken);
        expectNames(load.errorText, c);

        // The document's own reader: an incomplete read the window shows before asking to replace it.
        if (c.file == layout::kParGenFile) {
            const auto read = readParGenDocument(path);
            EXPECT_TRUE(read.exists);
            expectNames(read.error, c);
        } else if (c.file == layout::kKnxFile) {
            const auto read = readKnxDocument(path);
            EXPECT_EQ(read.problem, kTextKnxNotXml);
            expectNames(read.error, c);
        } else {
            const auto read = readLoRaWANDocument(path, true);
            EXPECT_FALSE(read.complete());
            expectNames(read.error, c);
        }

        const auto compiled = compileProjectFolder(project.path(), {});
        ASSERT_FALSE(compiled.ok());
        expectNames(compiled.error(), c);
        EXPECT_FALSE(std::filesystem::exists(project / "bin"));

        const test::CliRun run = test::cli({"compile", project.path().string()});
        EXPECT_EQ(run.exitCode, 3);
        expectNames(run.err, c);
        EXPECT_FALSE(std::filesystem::exists(project / "bin"));
    }
}

TEST(RepeatedAttribute, LoadNamesTheLineAndFindsItDeepOrAmongManyAttributes) {
    TempDir dir;
    // The repeat on line 3, nested, after an element that is fine.
    writeFile(dir / "deep.xml", "<a x=\"1\" y=\"2\">\n<b>\n<c><d p=\"1\" q=\"2\" p=\"3\"/></c></b></a>");
    pugi::xml_document doc;
    XmlLoad load = loadXmlFile(dir / "deep.xml", doc);
    EXPECT_EQ(load.state, LoadState::Broken);
    EXPECT_NE(load.errorText.find("line 3"), std::string::npos) << load.errorText;
    EXPECT_NE(load.errorText.find("\"d\" carries the attribute \"p\" twice"), std::string::npos)
        << load.errorText;
    EXPECT_FALSE(firstNode(doc)); // nothing half-read is left behind

    // An element with many attributes (the hashed path) names the first repeat in document order.
    std::string many = "<m";
    for (int i = 0; i < 40; ++i) {
        many += " a" + std::to_string(i) + "=\"\"";
    }
    many += " a30=\"\" a5=\"\"/>";
    writeFile(dir / "many.xml", many);
    load = loadXmlFile(dir / "many.xml", doc);
    EXPECT_EQ(load.state, LoadState::Broken);
    EXPECT_NE(load.errorText.find("\"a30\" twice"), std::string::npos) << load.errorText;

    // Same names on different elements, and names that share a prefix, are fine.
    writeFile(dir / "fine.xml", "<a n=\"1\"><b n=\"2\" nn=\"3\"/><b n=\"4\"/></a>");
    EXPECT_EQ(loadXmlFile(dir / "fine.xml", doc).state, LoadState::Loaded);
}

} // namespace
} // namespace fabricor
