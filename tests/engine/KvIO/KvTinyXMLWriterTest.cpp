/*
 * Builds, saves, loads and copies small XML documents through KvTinyXMLWriter and compares the
 * resulting text, element lists and error codes. Build makes the reference tree, and Children
 * flattens the elements below the root into one string, so two documents can be compared without
 * walking them by hand. The fixture gives each test its own directory, where Put places input
 * files and SaveFile output is read back. A large part covers refused input: malformed text, and
 * elements with more attributes than the limit.
 */
#include "KvIO/KvTinyXMLWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KvData/KvArray.h"
#include "TestSupport.h"

namespace file_KvTinyXMLWriterTest
{

namespace
{

// SetUp must succeed before Put or Read can be used, because both work with paths under fDir.
// TearDown removes the directory with everything in it, so tests need not delete their files.
class KvTinyXMLWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array is needed because mkdtemp replaces the X characters in place, and the
        // finished name is then taken from the same array.
        char pattern[] = "/tmp/orvik-xml-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fDir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    std::string Put(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the path is returned. Binary mode keeps CR and LF exactly as given.
        std::ofstream(fDir + "/" + name, std::ios::binary) << bytes;
        return fDir + "/" + name;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A chart with a declaration, a root and three children, one with an attribute.
    static void Build(KvTinyXMLWriter& xml)
    {
        xml.SetDeclaration("1.0", "UTF-8", "");
        TiXmlElement* root = xml.SetRoot("Chart");
        // The text is passed unescaped. Escaping happens on saving, where "C0 & M<50>" becomes "C0
        // &amp; M&lt;50&gt;".
        TiXmlElement* patch = xml.SetElement("Patch", "C0 & M<50>", root);
        xml.SetAttribute("id", "A1", patch);
        // This overload has no text argument, and the element is later saved in the short form
        // <Empty/>.
        xml.SetElement("Empty", root);
        xml.SetElement("Name", "K\xC3\xBCste", root);
    }

    // The element names and texts below the root, in order.
    static std::string Children(KvTinyXMLWriter& xml)
    {
        std::string out;
        KvArray<TiXmlElement*> children;
        // GetElement on the root yields its first child, and the sibling list includes that
        // starting element, so the output begins with the first child. The return value is the
        // number of entries in children.
        const int n = xml.GetElementSiblings(xml.GetElement(xml.GetRoot()), children);
        for (int i = 0; i < n; ++i)
            out += std::string(xml.GetElementName(children[i]).c_str()) + "=" +
                   xml.GetElementText(children[i]).c_str() + ";";
        return out;
    }

    std::string fDir;
};

} // namespace

TEST_F(KvTinyXMLWriterTest, ATreeSurvivesSavingAndLoading)
{
    KvTinyXMLWriter xml;
    Build(xml);
    const KvString text = xml.SaveString();
    // Fixes the exact layout: four spaces per level, text on the line of its tags, UTF-8 bytes
    // written as they are, and no standalone entry when the third declaration argument is empty.
    EXPECT_STREQ(text.c_str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Chart>\n"
                               "    <Patch id=\"A1\">C0 &amp; M&lt;50&gt;</Patch>\n"
                               "    <Empty/>\n"
                               "    <Name>K\xC3\xBCste</Name>\n"
                               "</Chart>\n");
    KvTinyXMLWriter loaded;
    loaded.LoadString(text);
    EXPECT_STREQ(loaded.GetElementName(loaded.GetRoot()).c_str(), "Chart");
    EXPECT_EQ(Children(loaded), "Patch=C0 & M<50>;Empty=;Name=K\xC3\xBCste;");
    // Saving the loaded tree must give the same text again, so repeated load and save cycles do
    // not change a document.
    EXPECT_STREQ(loaded.SaveString().c_str(), text.c_str());
    // Navigation: a null start stands for the root, so the name is a child's.
    TiXmlElement* patch = loaded.GetElement(nullptr, "Patch", false);
    ASSERT_NE(patch, nullptr);
    EXPECT_STREQ(loaded.GetAttributeName(patch, "id").c_str(), "A1");
    EXPECT_STREQ(loaded.GetAttributeName(patch, "missing").c_str(), "");
    // The search looks below the starting element, so the root's own name is not found from a null
    // start.
    EXPECT_EQ(loaded.GetElement(nullptr, "Chart", false), nullptr);
    // With true the search moves on along the siblings after patch, and an empty name accepts
    // whichever comes next, here Empty.
    EXPECT_STREQ(loaded.GetElementName(loaded.GetElement(patch, "", true)).c_str(), "Empty");
    // Without a name a null start is not replaced by the root, unlike in the calls above.
    EXPECT_EQ(loaded.GetElement(nullptr), nullptr);
    EXPECT_STREQ(loaded.GetAttributeName(nullptr, "id").c_str(), "");
    loaded.SetAttribute("id", "x", nullptr); // nothing for a null element
    // An element with a null parent is still created and returned, but it must not show up in the
    // saved text.
    TiXmlElement* loose = loaded.SetElement("Loose", nullptr);
    EXPECT_NE(loose, nullptr);
    EXPECT_STREQ(loaded.SaveString().c_str(), text.c_str()); // not linked anywhere
}

TEST_F(KvTinyXMLWriterTest, FilesLoadAlikeWhateverTheirLineEnds)
{
    // One line end sits inside the text of B, so the comparison also covers line ends in content,
    // not just those between tags.
    const std::string lf = "<?xml version=\"1.0\"?>\n<A>\n<B>one\ntwo</B>\n<C/>\n</A>\n";
    std::string cr = lf;
    std::string crlf;
    for (char& c : cr)
        if (c == '\n') c = '\r';
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    KvTinyXMLWriter fromLf;
    fromLf.LoadFile(Put("lf.xml", lf).c_str());
    EXPECT_EQ(Children(fromLf), "B=one\ntwo;C=;");
    for (const std::string& variant : {cr, crlf})
    {
        KvTinyXMLWriter other;
        const std::string path = Put("other.xml", variant);
        other.LoadFile(path.c_str());
        EXPECT_STREQ(other.SaveString().c_str(), fromLf.SaveString().c_str());
        // GetPath reports the file after a successful load. Compare the failed load in the next
        // test, which leaves it empty.
        EXPECT_STREQ(other.GetPath().c_str(), path.c_str());
    }
}

TEST_F(KvTinyXMLWriterTest, MalformedTextIsAFormatError)
{
    // Covers unclosed and wrongly nested tags, an open attribute value, empty input, text outside
    // the root, a second root element and a declaration with no element after it.
    const std::string bad[] = {"<A><B></A>",   "<A>",           "",
                               "just text",    "<A x=\"1></A>", "<A></A><B/>garbage<",
                               "&#66;&x;</a>", "<A/><B/>",      "<?xml version=\"1.0\"?>",
                               "<A/>tail"};
    for (const std::string& text : bad)
    {
        KvTinyXMLWriter xml;
        std::string message;
        EXPECT_EQ(ErrorOf([&] { xml.LoadString(text.c_str()); }, &message), 19u) << text;
        // rfind with position 0 can match at the start only, so this tests that the message begins
        // with "XML: ".
        EXPECT_EQ(message.rfind("XML: ", 0), 0u) << message;
        EXPECT_EQ(xml.GetRoot(), nullptr) << text; // the document is left empty
    }
    // The file uses CR line ends, so the error must also come through after line end handling.
    const std::string path = Put("bad.xml", "<A>\r<B>\r</A>\r");
    KvTinyXMLWriter xml;
    EXPECT_EQ(ErrorOf([&] { xml.LoadFile(path.c_str()); }), 19u);
    EXPECT_STREQ(xml.GetPath().c_str(), "");
    // A file that cannot be opened gives 12, which keeps it apart from the 19 for bad content.
    EXPECT_EQ(ErrorOf([&] { xml.LoadFile((fDir + "/missing.xml").c_str()); }), 12u);
}

// An element of n attributes a0="0" .. a<n-1>="n-1", inside what comes before and after.
static std::string Attributes(int n, const std::string& before = "<A>",
                              const std::string& after = "/></A>")
{
    // Attributes(2) gives <A><E a0="0" a1="1"/></A>. The names all differ, so a refusal cannot
    // come from a duplicate attribute.
    std::string text = before + "<E";
    for (int i = 0; i < n; ++i)
        text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text + after;
}

// The parser checks each attribute against all earlier ones of its element: elements of
// more than kKvMaxXMLAttributes are refused before it runs. '=' in values, comments,
// CDATA, declarations and text counts for nothing.
TEST_F(KvTinyXMLWriterTest, ElementsWithTooManyAttributesAreRefused)
{
    const int limit = kKvMaxXMLAttributes;
    // Three times the limit, so a check that merely counted '=' characters would refuse the
    // harmless cases below.
    const std::string many(3 * limit, '=');
    const std::string quoted = "<A v=\"" + many + "\" w='" + many + "'>";
    // The limit itself passes and one more is refused. Two elements holding the limit each pass
    // together, so the count must start again at each element. The last case puts a comment before
    // the oversized element, so skipping the comment must not stop the check for what follows.
    const struct
    {
        std::string text;
        bool refused;
    } cases[] = {
        {Attributes(limit), false},
        {Attributes(limit + 1), true},
        {Attributes(40000), true},
        // Two elements of the limit each, one with its end tag.
        {Attributes(limit, "<A>", "/>") + Attributes(limit, "", "></E></A>"), false},
        {"<A>" + many + "</A>", false},
        {quoted + "</A>", false},
        {"<A><!-- <B " + many + " --></A>", false},
        {"<A><![CDATA[<B " + many + "]]></A>", false},
        {"<?xml version=\"1.0\" x" + many + "?><A/>", false},
        {"<!DOCTYPE A " + many + "><A/>", false},
        {Attributes(limit + 1, "<A><!-- -->", "/></A>"), true},
    };
    for (const auto& c : cases)
    {
        KvTinyXMLWriter xml;
        std::string message;
        const unsigned long error = ErrorOf([&] { xml.LoadString(c.text.c_str()); }, &message);
        if (c.refused)
        {
            // The inputs can be very long, so a failure message shows just the first 60
            // characters.
            EXPECT_EQ(error, 19u) << c.text.substr(0, 60);
            EXPECT_EQ(xml.GetRoot(), nullptr);
        }
        else
        {
            EXPECT_EQ(error, 0u) << c.text.substr(0, 60) << ": " << message;
            EXPECT_NE(xml.GetRoot(), nullptr);
        }
    }
    KvTinyXMLWriter xml;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { xml.LoadString(Attributes(limit + 1).c_str()); }, &message), 19u);
    EXPECT_EQ(message, "XML: an element has more than " + std::to_string(limit) + " attributes");
    // A file goes the same way.
    EXPECT_EQ(ErrorOf([&] { xml.LoadFile(Put("many.xml", Attributes(40000)).c_str()); }), 19u);
}

TEST_F(KvTinyXMLWriterTest, SaveFileWritesTheTextWithoutByteOrderMark)
{
    KvTinyXMLWriter xml;
    Build(xml);
    const std::string path = fDir + "/out.xml";
    xml.SaveFile(path.c_str());
    EXPECT_EQ(Read(path), std::string(xml.SaveString().c_str()));
    EXPECT_NE(Read(path).substr(0, 3), "\xEF\xBB\xBF"); // no byte-order mark
    KvTinyXMLWriter again;
    again.LoadFile(path.c_str());
    EXPECT_EQ(Children(again), Children(xml));
    // The exact code is left open here; the test asks only that a missing folder is reported as an
    // error.
    EXPECT_NE(ErrorOf([&] { xml.SaveFile((fDir + "/no/such/folder/out.xml").c_str()); }), 0u);
}

TEST_F(KvTinyXMLWriterTest, CopiesAndResets)
{
    KvTinyXMLWriter built;
    Build(built);
    KvTinyXMLWriter copy(built); // never loaded from a file: no document
    EXPECT_FALSE(copy.HasDocument());
    KvTinyXMLWriter assigned;
    // Assignment copies the tree even though built never came from a file, unlike the copy
    // constructor above.
    assigned = built;
    EXPECT_STREQ(assigned.SaveString().c_str(), built.SaveString().c_str());
    EXPECT_STREQ(assigned.GetRootName().c_str(), ""); // names stay
    built.SetElement("More", built.GetRoot());
    EXPECT_STRNE(assigned.SaveString().c_str(), built.SaveString().c_str()); // deep copy

    const std::string path = fDir + "/copy.xml";
    built.SaveFile(path.c_str());
    KvTinyXMLWriter loaded;
    loaded.LoadFile(path.c_str());
    // Copying a writer that was loaded from a file does carry the document over, but the copy
    // starts with an empty path.
    KvTinyXMLWriter loadedCopy(loaded);
    ASSERT_TRUE(loadedCopy.HasDocument());
    EXPECT_STREQ(loadedCopy.SaveString().c_str(), loaded.SaveString().c_str());
    EXPECT_STREQ(loadedCopy.GetPath().c_str(), "");

    KvTinyXMLWriter none;
    // Assigning from a writer with no document drops the tree that assigned held before.
    assigned = none;
    EXPECT_FALSE(assigned.HasDocument());
    loaded.Reset();
    EXPECT_EQ(loaded.GetRoot(), nullptr);
    EXPECT_STREQ(loaded.GetPath().c_str(), "");
    // The root name set through SetRoot is still there after the copies above, and Reset clears it
    // together with the rest.
    EXPECT_STREQ(built.GetRootName().c_str(), "Chart");
    built.Reset();
    EXPECT_STREQ(built.GetRootName().c_str(), "");
}

} // namespace file_KvTinyXMLWriterTest
