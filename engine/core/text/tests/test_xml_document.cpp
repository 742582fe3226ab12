/*
 * Runs XML documents through parsing, editing, printing and parsing again, and compares the trees
 * that come out. A fixture captures the engine's reports around each test and holds the document
 * that most tests parse into. Failure tests check the result together with the recorded line or
 * message, and often that no tree is left behind. A generated document of about 100 KiB drives the
 * tests of files, output pieces and memory blocks. Nesting is tried both on the starting thread
 * and on engine threads, whose stack size decides which outcome is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqThread.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqXmlDocument.h"
#include "engine/core/text/kqXmlNode.h"
#include "engine/core/text/kqXmlOutput.h"

using namespace Vyx::Core;

namespace
{

// Reports are captured from SetUp to TearDown, so a test can read what a failed parse said. The
// document is a member, so it is destroyed after TearDown, when the capture has already stopped.
class XmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kqReportCapture::start();
    }
    void TearDown() override { kqReportCapture::stop(); }

    // The fixed name "test.xml" is passed so that a test can look for it in the captured report.
    kqResult parse(const std::string& text) { return doc.readText(text.data(), text.size(), "test.xml"); }

    // A failed print is recorded without ending the test, and the caller still gets whatever text
    // the output collected.
    std::string printed(const kqXmlDocument& d)
    {
        kqXmlMemoryOutput out;
        EXPECT_EQ(d.printTo(out), kSuccess);
        return std::string(out.getText(), out.getSize());
    }

    // gtest builds a new fixture for each test, so no tree carries over between tests. Within one
    // test a later parse replaces the tree, and node pointers taken earlier must not be used after
    // it.
    kqXmlDocument doc;
};

// Structural equality: types, names, values, attributes in order, children in order.
bool sameTree(const kqXmlNode* a, const kqXmlNode* b, std::string* where)
{
    // Strings are built from pointer and size, so the comparison does not depend on a terminating
    // zero in the parsed text.
    if (a->type() != b->type() ||
        std::string(a->name(), a->name_size()) != std::string(b->name(), b->name_size()) ||
        std::string(a->value(), a->value_size()) != std::string(b->value(), b->value_size()))
    {
        *where = std::string(a->name(), a->name_size()) + " / " + std::string(b->name(), b->name_size());
        return false;
    }
    const kqXmlAttribute* x = a->first_attribute();
    const kqXmlAttribute* y = b->first_attribute();
    // Attributes are compared pairwise by position: a="1" b="2" against b="2" a="1" differs at the
    // first pair.
    for (; x && y; x = x->next_attribute(), y = y->next_attribute())
        if (std::string(x->name()) != y->name() || std::string(x->value()) != y->value())
        {
            *where = std::string("attribute ") + x->name();
            return false;
        }
    // One list ended before the other, so the counts differ. The location text is not set on this
    // path.
    if (x || y)
        return false;
    const kqXmlNode* c = a->first_node();
    const kqXmlNode* d = b->first_node();
    for (; c && d; c = c->next_sibling(), d = d->next_sibling())
        if (!sameTree(c, d, where))
            return false;
    // Both child lists must run out together, otherwise one node has extra children.
    return !c && !d;
}

// About 100 KiB of configuration-like XML with every character that needs an entity.
std::string makeLargeDocument()
{
    std::string text = "<?xml version=\"1.0\"?>\n<!-- settings -->\n<Quorin version=\"6\">\n";
    // The size is tested before a section is added, so the last one runs past the limit and the
    // result has at least 102400 bytes.
    for (int s = 0; text.size() < 100 * 1024; ++s)
    {
        // The remainder gives seven repeating names: section 8 becomes Section1 with index 8. The
        // closing tag below must use the same remainder to match.
        text += "<Section" + std::to_string(s % 7) + " index=\"" + std::to_string(s) +
                "\" label=\"a &amp; b &lt;c&gt; &quot;q&quot; 'x'\">";
        text += "<!-- section " + std::to_string(s) + " -->";
        // std::to_string writes six decimals, so item 3 gets the weight 0.750000.
        for (int i = 0; i < 5; ++i)
            text += "<Item id=\"" + std::to_string(i) + "\" weight=\"" + std::to_string(i * 0.25) + "\"/>";
        text += "<Name>value &amp; more " + std::to_string(s) + "</Name>";
        text += "<Empty></Empty></Section" + std::to_string(s % 7) + ">\n";
    }
    text += "</Quorin>\n";
    return text;
}

TEST_F(XmlTest, EmptyTextIsAnEmptyDocument)
{
    // Empty text counts as success with no nodes, so callers must check for a null root even after
    // a successful parse.
    ASSERT_EQ(parse(""), kSuccess);
    EXPECT_EQ(doc.getFirstNode(), nullptr);
    EXPECT_EQ(doc.getRootElement(), nullptr);
}

TEST_F(XmlTest, FirstNodeMayBeACommentButTheRootIsTheFirstElement)
{
    ASSERT_EQ(parse("<!-- header --><Quorin a=\"1\"/>"), kSuccess);
    ASSERT_NE(doc.getFirstNode(), nullptr);
    EXPECT_EQ(doc.getFirstNode()->type(), rapidxml::node_comment);
    ASSERT_NE(doc.getRootElement(), nullptr);
    EXPECT_STREQ(doc.getRootElement()->name(), "Quorin");
}

// One broken text and the line, counted from 1, that its parse error must name.
struct MalformedCase
{
    const char* text;
    int line;
};

TEST_F(XmlTest, MalformedTextIsAFailureNamingTheLine)
{
    const MalformedCase cases[] = {
        {"<a>", 1},
        {"<a>\n\n<b x=1/></a>", 3},
        {"\n\n\n<a><</a>", 4},
        {"<a>\n<b>\n</a>", 3},
        {"<a>\n&#x110000;</a>", 2},
        {"<a b=\"1\" b", 1},
        {"<a><!-- never closed\n\n", 3},
        {"<a><![CDATA[\n", 2},
        {"<!DOCTYPE [\n<a/>", 2},
        {"\xEF\xBB\xBF<a", 1},
        {"<a>\n<b n=\"&#x;1\"/></a>", 2},
        {"<a>\n\n<b>x&#0;y</b></a>", 3},
    };
    for (const MalformedCase& c : cases)
    {
        // Earlier reports are dropped so that the count below proves exactly one report for each
        // failure.
        kqReportCapture::texts().clear();
        EXPECT_EQ(parse(c.text), kFailure) << c.text;
        EXPECT_EQ(doc.getParseError().line, c.line) << c.text;
        EXPECT_EQ(doc.getFirstNode(), nullptr) << "a failed parse leaves the document empty";
        ASSERT_EQ(kqReportCapture::texts().size(), 1u) << c.text;
        EXPECT_NE(kqReportCapture::texts()[0].find("test.xml"), std::string::npos);
        EXPECT_NE(kqReportCapture::texts()[0].find("line " + std::to_string(c.line)), std::string::npos) << kqReportCapture::texts()[0];
    }
    // 0x41 is A and 66 is B, hence "AB". The reference to zero is accepted here because references
    // are not expanded inside a comment. Success also sets the error line back to 0.
    ASSERT_EQ(parse("<ok v=\"&#x41;&#66;\"><!-- &#0; --></ok>"), kSuccess) << "the document stays usable";
    EXPECT_STREQ(doc.getRootElement()->first_attribute()->value(), "AB");
    EXPECT_EQ(doc.getParseError().line, 0);
}

// The excerpt marks the place with '#' before the character there, which it still shows.
TEST_F(XmlTest, TheErrorExcerptKeepsTheCharacterAtTheMark)
{
    kqReportCapture::texts().clear();
    // The text fails at its very first character, so the mark comes before the x and the x still
    // follows it.
    EXPECT_EQ(parse("x<a/>"), kFailure);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(kqReportCapture::texts()[0].find("\"#x<a/>\""), std::string::npos) << kqReportCapture::texts()[0];
    kqReportCapture::texts().clear();
    // Here the error is at the end of the text, where there is no character to show, so the mark
    // comes last.
    EXPECT_EQ(parse("<a>"), kFailure);
    ASSERT_EQ(kqReportCapture::texts().size(), 1u);
    EXPECT_NE(kqReportCapture::texts()[0].find("\"<a>#\""), std::string::npos) << kqReportCapture::texts()[0];
}

TEST_F(XmlTest, NestingBeyondTheLimitIsRefusedNotRecursed)
{
    std::string deep;
    // None of these elements is closed. A parser that went one call deeper for each level could
    // use up the stack before it noticed the missing end.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ(parse(deep), kFailure);
    // Only a non-empty message is required here, while the next test checks the exact wording.
    EXPECT_NE(doc.getParseError().message[0], 0);

    std::string fine;
    // Exactly kMaxDepth levels, each with a quoted '>' in its attribute. A depth count that ended
    // the tag at that character would misread the rest of it.
    for (int i = 0; i < kqXmlDocument::kMaxDepth; ++i)
        fine += "<a x='>'>";
    for (int i = 0; i < kqXmlDocument::kMaxDepth; ++i)
        fine += "</a>";
    EXPECT_EQ(parse(fine), kSuccess) << "the limit itself is allowed; quoted '>' is not a tag end";
}

TEST_F(XmlTest, MarkupTheParserSkipsDoesNotHideNesting)
{
    // What the parser passes over whole (unknown "<!" markup, a doctype's bracketed subset)
    // may hold "</" or "<!--"; none of it may take levels off the nesting that follows.
    const int kDeep = 200000;
    std::string opens, closes;
    for (int i = 0; i < kDeep; ++i)
    {
        opens += "<a>";
        closes += "</a>";
    }
    std::string unknownMarkup;
    // If each "</" in here counted as a closing tag, the depth would sink to -200000 and the
    // 200000 opening tags after it would only bring it back to zero.
    for (int i = 0; i < kDeep; ++i)
        unknownMarkup += "<!x</>";
    std::string subsetCloses = "<!DOCTYPE r [";
    for (int i = 0; i < kDeep; ++i)
        subsetCloses += "</";
    subsetCloses += "]>";
    // The third case works the other way: a scan that took the "<!--" inside the subset for a
    // comment would skip all opening tags up to the "-->". The last three begin with markup that
    // only resembles a comment, a CDATA section or a doctype.
    const std::string cases[] = {
        unknownMarkup + opens + closes,
        subsetCloses + opens + closes,
        "<!DOCTYPE r [<!--]>" + opens + "-->" + closes,
        "<!-x</>" + unknownMarkup + opens + closes,
        "<![x</>" + unknownMarkup + opens + closes,
        "<!DOCTYPEx</>" + unknownMarkup + opens + closes,
    };
    for (const std::string& text : cases)
    {
        EXPECT_EQ(parse(text), kFailure) << text.substr(0, 20);
        // The message is checked as well, because a plain failure could also come from an ordinary
        // syntax error in these odd texts.
        EXPECT_STREQ(doc.getParseError().message, "elements nested too deeply") << text.substr(0, 20);
    }
    // The same markup before a shallow tree parses.
    EXPECT_EQ(parse("<!x</><!DOCTYPE r [<!--]><r><a/>--></r>"), kSuccess);
    // A null root would make the name check below crash, so the test ends here in that case.
    ASSERT_NE(doc.getRootElement(), nullptr);
    EXPECT_STREQ(doc.getRootElement()->name(), "r");
}

namespace
{
// Builds one chain of elements: a depth of 2 gives two opening tags followed by two closing tags.
std::string nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a n='1'>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Parses and prints nested documents on an engine thread; answers a bit per outcome.
struct DeepWork
{
    // A value of -1 means the thread never reached that step, 0 that the step failed and 1 that it
    // succeeded.
    int shallowParsed = -1, deepParsed = -1, deepPrinted = -1;
    // Total size of the thread's stack as pthread reports it. It stays 0 if the query fails, and
    // the test then expects a refusal.
    size_t stackBytes = 0;
    std::string deepMessage;
    // Borrowed from the test, which keeps the document alive until the thread has finished.
    kqXmlDocument* built = nullptr; // a deep tree made on the starting thread
};
// Runs on the engine thread and only records outcomes; the test judges them after waiting, when it
// also knows the stack size.
int32_t parseNested(void* arg)
{
    auto* work = static_cast<DeepWork*>(arg);
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        void* low = nullptr;
        pthread_attr_getstack(&attributes, &low, &work->stackBytes);
        // The query may allocate memory inside the attributes, so they are destroyed once the size
        // has been read.
        pthread_attr_destroy(&attributes);
    }
    kqXmlDocument shallow;
    std::string little = nested(8);
    // Eight levels must parse on every stack, which shows that a refusal comes from the depth and
    // not from the thread.
    work->shallowParsed = shallow.readText(little.data(), little.size(), "shallow") == kSuccess;
    kqXmlDocument deep;
    std::string text = nested(500);
    work->deepParsed = deep.readText(text.data(), text.size(), "deep") == kSuccess;
    work->deepMessage = deep.getParseError().message;
    kqXmlMemoryOutput out;
    // The tree comes from the starting thread because the parse above may have been refused, which
    // would leave nothing deep to print.
    work->deepPrinted = work->built->printTo(out) == kSuccess;
    return 0;
}
} // namespace

// What 500 levels take: g++'s unoptimised AddressSanitizer frames are about six times the others.
#if defined(__OPTIMIZE__) && !(defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_ADDRESS__))
constexpr size_t kStackFor500Levels = 128 * 1024;
#else
// About 2 KiB for each of the 500 levels, against about 262 bytes in the optimised case.
constexpr size_t kStackFor500Levels = 1024 * 1024;
#endif

TEST_F(XmlTest, DeepNestingOnAnEngineThreadIsRefusedNotACrash)
{
    // Built without the parser; as deep as the file above.
    kqXmlDocument built;
    kqXmlNode* node = built.createRootElement("a");
    // The root is the first level, so counting from 1 adds 499 children and makes 500 levels.
    for (int i = 1; i < 500; ++i)
    {
        kqXmlNode* child = built.createElement("a");
        kqXmlAppendChild(node, child);
        node = child;
    }
    // The engine's default stack, and the smallest one a thread may ask for.
    for (unsigned stackSize : {0u, kqThread::kBaseStackSize})
    {
        auto* thread = static_cast<kqThread*>(kqMetaObject::createInstance(kqThread::getClassMetaSafe(), nullptr));
        ASSERT_NE(thread, nullptr);
        // Zero stands for the default stack, so the size is set only for the other value, and
        // before the thread starts.
        if (stackSize)
        {
            ASSERT_EQ(thread->setStackSize(stackSize), kSuccess);
        }
        // Lives on this loop's stack while the thread writes to it, so the loop must not go on
        // before the wait below has returned.
        DeepWork work;
        work.built = &built;
        thread->_function = &parseNested;
        thread->_arg = &work;
        ASSERT_EQ(thread->start(), kSuccess);
        int result = -1;
        // The outcomes may be read only after this wait, since the thread fills them in while it
        // runs.
        EXPECT_EQ(thread->waitForResult(true, &result), kSuccess);
        thread->release();
        EXPECT_EQ(work.shallowParsed, 1) << stackSize;
        // The expectation follows the measured stack and not the requested one, because a build
        // may hand out larger stacks than were asked for.
        if (work.stackBytes < kStackFor500Levels)
        {
            // The engine's stacks (sanitizer builds give every thread at least 512 KB).
            EXPECT_EQ(work.deepParsed, 0) << stackSize;
            EXPECT_EQ(work.deepMessage, "elements nested too deeply") << stackSize;
            EXPECT_EQ(work.deepPrinted, 0) << stackSize;
        }
        else
        {
            EXPECT_EQ(work.deepParsed, 1) << work.stackBytes;
            // Printing is held to the same limit as parsing, so both must succeed on a stack this
            // large.
            EXPECT_EQ(work.deepPrinted, 1) << work.stackBytes;
        }
    }
    // The starting thread's stack takes them.
    std::string text = nested(500);
    EXPECT_EQ(parse(text), kSuccess);
    kqXmlMemoryOutput out;
    EXPECT_EQ(built.printTo(out), kSuccess);
}

TEST_F(XmlTest, LargeDocumentPrintsAndParsesBackEqual)
{
    std::string text = makeLargeDocument();
    ASSERT_GE(text.size(), 100u * 1024);
    ASSERT_EQ(parse(text), kSuccess);
    // This first print is the reference: the document parsed from it must have an equal tree and
    // must print the same bytes again.
    std::string once = printed(doc);

    kqXmlDocument again;
    ASSERT_EQ(again.readText(once.data(), once.size()), kSuccess);
    std::string where;
    EXPECT_TRUE(sameTree(doc.getRapidDocument(), again.getRapidDocument(), &where)) << where;
    EXPECT_EQ(printed(again), once) << "printing is stable";
    EXPECT_NE(once.find("a &amp; b &lt;c&gt;"), std::string::npos)
        << "special characters written as entities";
}

TEST_F(XmlTest, PrintToFileAndReadBack)
{
    std::string text = makeLargeDocument();
    ASSERT_EQ(parse(text), kSuccess);
    ASSERT_EQ(doc.print("ram:/print.xml"), kSuccess);
    kqXmlDocument again;
    ASSERT_EQ(again.readFile("ram:/print.xml"), kSuccess);
    std::string where;
    EXPECT_TRUE(sameTree(doc.getRapidDocument(), again.getRapidDocument(), &where)) << where;

    // This document held a tree from the read above, so the next check shows that a failed read
    // also drops the earlier content.
    EXPECT_EQ(again.readFile("ram:/nonexistent/dir/file.xml"), kFailure);
    EXPECT_EQ(again.getFirstNode(), nullptr);
    kqFileContext::destroyInstance();
}

TEST_F(XmlTest, FilesGoThroughTheFileLayer)
{
    // A device path: written and read back through the memory device.
    ASSERT_EQ(parse("<Quorin><Core a='1'/></Quorin>"), kSuccess);
    ASSERT_EQ(doc.print("ram:/printed.xml"), kSuccess);
    kqXmlDocument again;
    ASSERT_EQ(again.readFile("ram:/printed.xml"), kSuccess);
    std::string where;
    EXPECT_TRUE(sameTree(doc.getRapidDocument(), again.getRapidDocument(), &where)) << where;
    kqFile file;
    // The caller opens and closes the file itself; the document only reads from it.
    ASSERT_EQ(file.open("ram:/printed.xml", kqFile::kModeReadText), kSuccess);
    kqXmlDocument fromOpenFile;
    EXPECT_EQ(fromOpenFile.read(file), kSuccess);
    EXPECT_TRUE(sameTree(doc.getRapidDocument(), fromOpenFile.getRapidDocument(), &where)) << where;
    file.close();

    EXPECT_EQ(again.readFile("ram:/missing.xml"), kFailure);
    EXPECT_EQ(again.getFirstNode(), nullptr);
    // A null path is an ordinary failure for reading and printing, not a crash.
    EXPECT_EQ(again.readFile(nullptr), kFailure);
    EXPECT_EQ(doc.print(nullptr), kFailure);
    kqFileContext::destroyInstance();
}

TEST_F(XmlTest, NumberAttributesReadAsTheFieldKindsRead)
{
    // The texts mix leading spaces, a plus sign, trailing letters, hexadecimal and special values,
    // so that the attribute readers and the field kinds have to agree on unusual input too.
    ASSERT_EQ(parse("<r f1='nan' f2='0x10' f3='inf' f4=' 2.5e1' f5='-0.25x' i1='0x10' i2=' +7' "
                    "i3='abc' l1='0x10' l2='-9000000000'/>"),
              kSuccess);
    kqXmlNode* r = doc.getRootElement();
    // Whatever the float kind makes of each text (a hexadecimal float is not one of its forms).
    for (const char* name : {"f1", "f2", "f3", "f4", "f5"})
    {
        float kind = 0;
        kqFloatMetaField::getGenericMetaFieldSafe()->fromText(&kind, r->first_attribute(name)->value(), nullptr);
        float v = kqXmlGetFloatAttribute(r, name);
        // NaN is unequal to itself, so two NaN results need their own check before the plain
        // comparison.
        EXPECT_TRUE((std::isnan(v) && std::isnan(kind)) || v == kind) << name << ": " << v << " / " << kind;
    }
    EXPECT_EQ(kqXmlGetFloatAttribute(r, "f2"), 0.0f) << "0x10 is not read as sixteen";
    // The leading space is skipped and the exponent applied: 2.5 times 10 gives 25.
    EXPECT_EQ(kqXmlGetFloatAttribute(r, "f4"), 25.0f);
    // Reading stops at the trailing x and keeps the number before it.
    EXPECT_EQ(kqXmlGetFloatAttribute(r, "f5"), -0.25f);
    for (const char* name : {"i1", "i2", "i3"})
    {
        int32_t kind = 0;
        kqIntMetaField::getGenericMetaFieldSafe()->fromText(&kind, r->first_attribute(name)->value(), nullptr);
        EXPECT_EQ(kqXmlGetIntAttribute(r, name), kind) << name;
    }
    EXPECT_EQ(kqXmlGetIntAttribute(r, "i2"), 7);
    for (const char* name : {"l1", "l2"})
    {
        int64_t kind = 0;
        kqLongMetaField::getGenericMetaFieldSafe()->fromText(&kind, r->first_attribute(name)->value(), nullptr);
        EXPECT_EQ(kqXmlGetLongAttribute(r, name), kind) << name;
    }
    // The value lies below the 32-bit minimum of -2147483648, so a reader that went through 32
    // bits would give another number.
    EXPECT_EQ(kqXmlGetLongAttribute(r, "l2"), -9000000000LL);
}

// An output that takes a given number of bytes and then refuses.
struct LimitedOutput : kqXmlOutput
{
    // Bytes still accepted. A piece larger than this is refused whole and leaves the value
    // unchanged.
    size_t room;
    // Size of each write attempt in order. The refused ones are included, because the size is
    // recorded before the check.
    std::vector<size_t> pieces;
    explicit LimitedOutput(size_t r) : room(r) {}
    kqResult write(const char*, size_t size) override
    {
        pieces.push_back(size);
        if (size > room)
            return kFailure;
        room -= size;
        return kSuccess;
    }
};

TEST_F(XmlTest, PrintingReportsAFailedOutput)
{
    ASSERT_EQ(parse(makeLargeDocument()), kSuccess);
    // The room is smaller than the first piece, so the very first write is refused and exactly one
    // attempt is recorded.
    LimitedOutput full(1000);
    EXPECT_EQ(doc.printTo(full), kFailure);
    EXPECT_EQ(full.pieces.size(), 1u) << "nothing more is written after a failure";

    // Native paths lie under the device roots: a path that climbs out of them is refused.
    EXPECT_EQ(doc.print("host:/../../out.xml"), kFailure);
    EXPECT_EQ(doc.print("nodevice:/out.xml"), kFailure);
}

TEST_F(XmlTest, PrintingWritesWholePiecesAndAShortLastOne)
{
    ASSERT_EQ(parse(makeLargeDocument()), kSuccess);
    // With room for SIZE_MAX bytes the output never refuses here, so the recorded sizes show only
    // how the printer cuts its text.
    LimitedOutput sink(SIZE_MAX);
    ASSERT_EQ(doc.printTo(sink), kSuccess);
    ASSERT_GE(sink.pieces.size(), 2u);
    // Stops before the last piece: with three pieces, the first two must be full and the third is
    // checked below.
    for (size_t i = 0; i + 1 < sink.pieces.size(); ++i)
        EXPECT_EQ(sink.pieces[i], kqXmlStreamPrinter::kCapacity);
    EXPECT_LT(sink.pieces.back(), kqXmlStreamPrinter::kCapacity);
}

TEST_F(XmlTest, ExtraBlocksAreReturnedWithTheDocument)
{
    // The counter is shared by all documents, so the test compares it with its starting value and
    // not with zero.
    size_t before = kqXmlDocument::getExtraBlockBytes();
    {
        // The inner scope destroys this document before the counter is read again.
        kqXmlDocument big;
        std::string text = makeLargeDocument();
        ASSERT_EQ(big.readText(text.data(), text.size()), kSuccess);
        EXPECT_GT(kqXmlDocument::getExtraBlockBytes(), before) << "100 KiB of nodes leave the static area";
    }
    EXPECT_EQ(kqXmlDocument::getExtraBlockBytes(), before);
}

TEST_F(XmlTest, AttributeOperations)
{
    ASSERT_EQ(parse("<r a=\"1\" b=\"2\" c=\"3\"/>"), kSuccess);
    kqXmlNode* r = doc.getRootElement();
    ASSERT_EQ(kqXmlSetAttribute(r, "b", "two"), kSuccess);
    std::string order;
    for (kqXmlAttribute* a = r->first_attribute(); a; a = a->next_attribute())
        order += std::string(a->name()) + "=" + a->value() + ";";
    EXPECT_EQ(order, "a=1;b=two;c=3;") << "replacing keeps the position";

    ASSERT_EQ(kqXmlSetIntAttribute(r, "n", -42), kSuccess);
    // 1 shifted left by 40 is 1099511627776, which does not fit in 32 bits, so it needs the 64-bit
    // setter and getter.
    ASSERT_EQ(kqXmlSetInt64Attribute(r, "big", 1LL << 40), kSuccess);
    EXPECT_EQ(kqXmlGetIntAttribute(r, "n"), -42);
    EXPECT_EQ(kqXmlGetLongAttribute(r, "big"), 1LL << 40);
    // A missing attribute reads as 0, the same as a stored 0, so callers who need the difference
    // must look the attribute up.
    EXPECT_EQ(kqXmlGetIntAttribute(r, "missing"), 0);
    ASSERT_EQ(kqXmlSetAttribute(r, "f", "0.5"), kSuccess);
    EXPECT_FLOAT_EQ(kqXmlGetFloatAttribute(r, "f"), 0.5f);

    kqXmlRemoveAttribute(r, "a");
    kqXmlRemoveAttribute(r, nullptr); // the first, now "b"
    EXPECT_STREQ(r->first_attribute()->name(), "c");

    EXPECT_EQ(kqXmlSetAttribute(r, "bad name", "x"), kFailure) << "a name XML cannot read back";
    kqXmlNode* loose = doc.createElement("loose");
    ASSERT_NE(loose, nullptr);
    // Attributes take their memory from the document the node is linked into, so a created element
    // must be appended before any are set.
    EXPECT_EQ(kqXmlSetAttribute(loose, "a", "1"), kFailure) << "a loose node has no document memory";
    EXPECT_EQ(doc.createElement("a<b"), nullptr);
    EXPECT_EQ(doc.createElement(""), nullptr);
}

TEST_F(XmlTest, ElementNavigationSkipsOtherNodes)
{
    // The comment holds the text "Item" and comes before the real Item elements, so a search that
    // ignored the node type could stop at it.
    ASSERT_EQ(parse("<r>text<!--Item--><Item n=\"1\"/>more<Other/><Item n=\"2\"/></r>"), kSuccess);
    kqXmlNode* r = doc.getRootElement();
    EXPECT_EQ(kqXmlFindChildElement(r, "Missing"), nullptr);
    kqXmlNode* first = kqXmlFindChildElement(r, "Item");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kqXmlGetIntAttribute(first, "n"), 1);
    // A null name matches whichever element comes first.
    EXPECT_EQ(kqXmlFindChildElement(r, nullptr), first);
    kqXmlNode* other = kqXmlNextElementSibling(first);
    EXPECT_STREQ(other->name(), "Other");
    EXPECT_EQ(kqXmlPreviousElementSibling(other), first);
    // Only text and a comment come before this element, and neither counts as a sibling element.
    EXPECT_EQ(kqXmlPreviousElementSibling(first), nullptr);
    // With a second argument the search starts after that child, so both sides are the second
    // Item.
    EXPECT_EQ(kqXmlFirstChildElement(r, other), kqXmlNextElementSibling(other));

    // Comment text matches no element name.
    ASSERT_EQ(parse("<r><!--Item--></r>"), kSuccess);
    EXPECT_EQ(kqXmlFindChildElement(doc.getRootElement(), "Item"), nullptr);
}

TEST_F(XmlTest, SettingTextOfAnElementWithADataChildPrintsTheNewText)
{
    // Name begins with text and List with a child element. Both edits are checked after printing
    // and parsing again, so a change that never reached the output would fail.
    ASSERT_EQ(parse("<r><Name>old</Name><List><A/></List></r>"), kSuccess);
    kqXmlNode* r = doc.getRootElement();
    ASSERT_EQ(kqXmlSetText(kqXmlFindChildElement(r, "Name"), "new & improved"), kSuccess);
    ASSERT_EQ(kqXmlSetText(kqXmlFindChildElement(r, "List"), "listed"), kSuccess);
    std::string text = printed(doc);
    kqXmlDocument again;
    ASSERT_EQ(again.readText(text.data(), text.size()), kSuccess);
    kqXmlNode* r2 = again.getRootElement();
    EXPECT_STREQ(kqXmlGetText(kqXmlFindChildElement(r2, "Name")), "new & improved");
    // Looks only for the new text within the result, so the test does not settle what else List
    // may contain.
    EXPECT_NE(std::string(kqXmlGetText(kqXmlFindChildElement(r2, "List"))).find("listed"), std::string::npos);
}

TEST_F(XmlTest, MergeSetsAttributesAndMergesOrClonesChildren)
{
    ASSERT_EQ(parse("<r a=\"1\"><S x=\"1\"/><S x=\"2\"/></r>"), kSuccess);
    kqXmlDocument other;
    std::string source = "<q a=\"9\" b=\"8\"><S y=\"3\"/><T z=\"4\"><U/></T><!--c--></q>";
    ASSERT_EQ(other.readText(source.data(), source.size()), kSuccess);
    // Attribute a goes from 1 to 9 and b is added. The source's S merges into the first S, and T
    // is cloned because the destination has none.
    ASSERT_EQ(kqXmlMergeNode(doc.getRootElement(), other.getRootElement(), 1), kSuccess);
    other.clear(); // the clone's strings must live in the destination's memory

    kqXmlNode* r = doc.getRootElement();
    EXPECT_STREQ(kqXmlFindAttribute(r, "a")->value(), "9");
    EXPECT_STREQ(kqXmlFindAttribute(r, "b")->value(), "8");
    kqXmlNode* s1 = kqXmlFindChildElement(r, "S");
    kqXmlNode* s2 = kqXmlNextElementSibling(s1);
    EXPECT_STREQ(kqXmlFindAttribute(s1, "y")->value(), "3") << "merged into the first S";
    EXPECT_EQ(kqXmlFindAttribute(s2, "y"), nullptr) << "not into the second";
    kqXmlNode* t = kqXmlFindChildElement(r, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(kqXmlFindAttribute(t, "z")->value(), "4");
    EXPECT_NE(kqXmlFindChildElement(t, "U"), nullptr);

    // Below depth 1 differently named nodes do not merge.
    kqXmlNode* before = kqXmlFindChildElement(t, nullptr);
    EXPECT_EQ(kqXmlMergeNode(t, s1, 0), kSuccess);
    EXPECT_EQ(kqXmlFindAttribute(t, "x"), nullptr);
    // The first child is still the same node, so the merge that did nothing also left the children
    // alone.
    EXPECT_EQ(kqXmlFindChildElement(t, nullptr), before);
}

TEST_F(XmlTest, MergingANodeIntoItsOwnParentEnds)
{
    ASSERT_EQ(parse("<r><r k=\"1\"><r/></r></r>"), kSuccess);
    kqXmlNode* r = doc.getRootElement();
    // The source is a child of the destination, and its own child has the same name again. That
    // child therefore matches the source itself as its merge target, and the walk must still end.
    EXPECT_EQ(kqXmlMergeNode(r, kqXmlFindChildElement(r, "r"), 1), kSuccess);
    EXPECT_STREQ(kqXmlFindAttribute(r, "k")->value(), "1");
}

TEST_F(XmlTest, RemoveChildUnlinks)
{
    ASSERT_EQ(parse("<r><a/><b/></r>"), kSuccess);
    kqXmlNode* r = doc.getRootElement();
    kqXmlNode* a = kqXmlFindChildElement(r, "a");
    EXPECT_EQ(kqXmlRemoveChild(r, a), kSuccess);
    EXPECT_STREQ(kqXmlFindChildElement(r, nullptr)->name(), "b");
    kqXmlNode* c = doc.createElement("c");
    kqXmlAppendChild(r, c);
    // Appending puts the node at the end, behind the remaining b.
    EXPECT_EQ(r->last_node(), c);
    EXPECT_EQ(kqXmlSetAttribute(c, "v", "1"), kSuccess) << "appended nodes reach the document";
}

TEST_F(XmlTest, RootElementsAreCreatedInDocumentMemory)
{
    kqXmlNode* root = doc.createRootElement("Quorin");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(kqXmlSetAttribute(root, "k", "v"), kSuccess);
    // An element without children prints in the short form, and the document ends with two
    // newlines.
    EXPECT_EQ(printed(doc), "<Quorin k=\"v\"/>\n\n");
}

// A document's text belongs to it alone: a reset frees it with the tree, and a copy starts
// empty instead of dropping its own text and keeping a tree that points into it.
TEST_F(XmlTest, ResetAndCopyLetGoOfTheTextWithTheTree)
{
    auto read = [](kqXmlDocument* d, const std::string& text) { return d->readText(text.data(), text.size()); };
    kqXmlDocument* source = kqXmlDocument::instantiateFromPool(nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(read(source, "<Quorin><Core level=\"3\"/></Quorin>"), kSuccess);
    source->reset();
    EXPECT_EQ(source->getFirstNode(), nullptr);
    // The tree's names and values point into this buffer, so the two must go together.
    EXPECT_EQ(source->_buffer, nullptr);
    ASSERT_EQ(read(source, "<again/>"), kSuccess) << "a reset document reads again";
    EXPECT_EQ(printed(*source), "<again/>\n\n");

    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode);
        kqXmlDocument* target = kqXmlDocument::instantiateFromPool(nullptr);
        ASSERT_EQ(read(target, "<b y=\"2\"/>"), kSuccess);
        // The target already has a tree and text of its own, which the copy must let go without
        // taking over the source's.
        kqObject::copy(target, source, mode);
        EXPECT_EQ(target->getFirstNode(), nullptr);
        EXPECT_EQ(target->_buffer, nullptr);
        EXPECT_EQ(printed(*source), "<again/>\n\n") << "the source keeps its tree";
        ASSERT_EQ(read(target, "<c/>"), kSuccess);
        EXPECT_EQ(printed(*target), "<c/>\n\n");
        target->release();

        // The second way to copy makes a new object, which must start just as empty and is
        // released by the test.
        kqObject* made = source->createCopyInPool(nullptr, mode);
        ASSERT_NE(made, nullptr);
        auto* copy = static_cast<kqXmlDocument*>(made);
        EXPECT_EQ(copy->getFirstNode(), nullptr);
        EXPECT_EQ(copy->_buffer, nullptr);
        ASSERT_EQ(read(copy, "<d/>"), kSuccess);
        made->release();
    }
    // The copies of both modes are released by now, so an intact print shows that the source did
    // not share its text with them.
    EXPECT_EQ(printed(*source), "<again/>\n\n");
    source->release();
}

} // namespace
