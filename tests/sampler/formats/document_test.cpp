// What every document shares: the frame the writer puts around it, the
// reader's validation, versions and references, and that nothing outside
// the schemas is ever loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "foundation/env.h"
#include "sampler/formats/documentschemas.h"
#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using formatsfixture::TableLoader;

// The three bytes of the UTF-8 byte order mark, as they stand at the front of a stored document.
const std::string Bom = "\xEF\xBB\xBF";

std::string programDocument(const std::string& body, const std::string& rootAttributes = "qx:created-by=\"30007\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\" " +
           rootAttributes + ">\n" + body + "</qx:program>\n";
}

// Answers a distinct letter for each kind and counts the questions. The counter is mutable because
// the overrides have to be const.
class NoPaths : public QX::PathInfo {
public:
    mutable int asked = 0;
    // The comma expression counts first and then yields the letter as the returned text.
    std::string path_for(const QX::WaveMatrix&) const override { return ++asked, "m"; }
    std::string path_for(const QX::Program&) const override { return ++asked, "p"; }
    std::string path_for(const QX::Performance&) const override { return ++asked, "f"; }
    std::string path_for(const QX::Wave&) const override { return ++asked, "w"; }
    std::string path_for(const QX::Icon&) const override { return ++asked, "i"; }
};

} // namespace

TEST(DocumentFrame, AnEmptyProgramIsAWholeDocument) {
    const std::string doc = formatsfixture::store(QX::Program());
    EXPECT_EQ(doc.substr(0, 3), Bom);
    // The declaration and the root's opening are compared as one piece from offset 3, right behind
    // the byte order mark, so nothing may stand between them.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<qx:program ";
    EXPECT_EQ(doc.substr(3, declaration.size()), declaration);
    // Each part is looked for on its own, so the order of the root's attributes is left open. On a
    // failure the whole document is printed beside the missing part.
    for (const char* part : {"<qx:program ", "xmlns:qx=\"http://quillo.audio/schemas/3.0/program\"",
                             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"", "qx:quality=\"Default\"",
                             "qx:created-by=\"30007\"", "xsi:schemaLocation=\"http://quillo.audio/schemas/3.0/ program\"",
                             "<qx:bounds qx:low-key=\"C-1\" qx:high-key=\"G9\" qx:low-vel=\"0\" qx:high-vel=\"127\"/>",
                             "</qx:program>\n"})
        EXPECT_NE(doc.find(part), std::string::npos) << part << "\n" << doc;
    std::string lint;
    // Exit code 0 means that the text is well formed and that the bundle's program schema accepts
    // it, which the searches for single parts cannot show.
    EXPECT_EQ(formatsfixture::xmllint(doc, QX::Kind::program, &lint), 0) << lint;
}

// The none() objects stand for "no item", and the builder names them itself. That keeps a PathInfo
// free of special cases for them.
TEST(DocumentFrame, PlaceholdersAreNamedWithoutAskingThePathInfo) {
    NoPaths paths;
    QX::Builder builder(paths);
    EXPECT_EQ(builder.path_for(*QX::Wave::none()), "<none>");
    EXPECT_EQ(builder.path_for(*QX::WaveMatrix::none()), "<none>");
    EXPECT_EQ(builder.path_for(*QX::Program::none()), "<none>");
    EXPECT_EQ(builder.path_for(*QX::Performance::none()), "<none>");
    EXPECT_EQ(paths.asked, 0);
    // The counter proves something only if ordinary items do reach the PathInfo: a program made
    // here is asked about once and gets the letter "p".
    EXPECT_EQ(builder.path_for(QX::Program()), "p");
    EXPECT_EQ(paths.asked, 1);
}

TEST(DocumentFrame, LongStartTagsWrapAt120Columns) {
    QX::Program p;
    // An attribute of this length cannot fit beside the others within 120 columns, so the start
    // tag has to be broken.
    p.name = std::string(100, 'n');
    const std::string doc = formatsfixture::store(p);
    std::size_t start = 0;
    // Walks the document line by line. Here end is the newline and start the byte after the one
    // before it, so lengths leave the newline out. The limit of 223 is looser than 120 because the
    // long name stays in one piece on its line.
    for (std::size_t end = doc.find('\n'); end != std::string::npos; start = end + 1, end = doc.find('\n', start))
        EXPECT_LE(end - start, 120u + 3u + 100u) << doc.substr(start, end - start);
    // The length check would also pass with lines broken elsewhere, so this one pins the form of
    // the break: a new line, three spaces, then the attribute.
    EXPECT_NE(doc.find("\n   qx:name=\""), std::string::npos) << doc;
}

TEST(DocumentReader, RefusesUnknownElementsAndWrongValuesWithLineAndColumn) {
    TableLoader loader;
    // The position is the beginning of the expected message, a line number and a colon. The last
    // member is a text the message has to name, the offending element, attribute or value.
    struct Case {
        const char* what;
        std::string document;
        const char* position;
        const char* mentions;
    };
    const Case cases[] = {
        {"unknown element", programDocument("<qx:bounds/>\n<qx:bogus/>\n"), "4:", "bogus"},
        {"unknown attribute", programDocument("<qx:group qx:colour=\"red\"/>\n"), "3:", "colour"},
        {"wrong enumeration", programDocument("<qx:group qx:playmode=\"Sideways\"/>\n"), "3:", "Sideways"},
        {"wrong number", programDocument("<qx:group qx:coarse=\"many\"/>\n"), "3:", "many"},
        {"unknown root", "<qx:programme xmlns:qx=\"http://quillo.audio/schemas/3.0/program\"/>", "1:", "programme"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = formatsfixture::failure([&] { formatsfixture::parseProgram(loader, c.document); });
        // Calling rfind with position 0 tests whether the message starts with the text. A line
        // number further inside the message does not count.
        EXPECT_EQ(what.rfind(c.position, 0), 0u) << what;
        EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
    }
}

TEST(DocumentReader, TheRootsNamespaceIsTakenFromItsStartTagOnly) {
    const std::string ns = "http://quillo.audio/schemas/3.0/program";
    // The inputs are heads of documents and need not be complete. Comments are skipped, a ">"
    // inside quotes does not end the tag, and both quote styles and spaces around "=" are taken.
    // The binding has to fit the root's own prefix: a root without prefix gets nothing from
    // xmlns:qx, and a prefixed one ignores the default namespace. The answer is empty with a
    // document type, with an entity reference in the value, or when the text ends inside it.
    const std::pair<std::string, std::string> cases[] = {
        {Bom + "<?xml version=\"1.0\"?>\n<qx:program xmlns:qx=\"" + ns + "\" qx:name=\"a\"/>", ns},
        {"<program xmlns='" + ns + "'><x/></program>", ns},
        {"<!-- <qx:other xmlns:qx='urn:no'> -->\n<qx:program\n qx:name = \"a>b\"\n xmlns:qx = \"" + ns + "\">", ns},
        {"<qx:program xmlns=\"urn:default\" xmlns:qx=\"" + ns + "\">", ns},
        {"<program xmlns:qx=\"" + ns + "\">", ""},
        {"<qx:program qx:name=\"a\">", ""},
        {"<!DOCTYPE program [<!ENTITY e \"x\">]><qx:program xmlns:qx=\"" + ns + "\">", ""},
        {"<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program&amp;\">", ""},
        {"<qx:program qx:name=\"a\" xmlns:qx=\"" + ns, ""},
        {"", ""},
    };
    for (const auto& [head, expected] : cases) EXPECT_EQ(QX::DocumentSchemas::root_namespace(head), expected) << head;
}

// Each document is validated against the schemas of its root's namespace:
// the same refusals in every namespace documents were written under, and
// still one when the namespace is not found in the document's first bytes.
TEST(DocumentReader, EveryNamespaceRefusesWhatTheSchemasRefuse) {
    TableLoader loader;
    // Puts 5008 bytes in front of the root: the 5000 letters, seven characters of comment marks
    // and the newline.
    const std::string comment = "<!--" + std::string(5000, 'c') + "-->\n";
    struct Case {
        std::string before, ns;
    };
    const Case cases[] = {
        {"", "http://quillo.audio/schemas/3.0/program"},
        {"", "http://quillo.audio/schemas/2.0/program"},
        {"", "http://quillo.audio/schemas/program"},
        {"", std::string(QX::earlier_schema_base_uris[0]) + "3.0/program"},
        {comment, "http://quillo.audio/schemas/3.0/program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ns + (c.before.empty() ? "" : " after a long comment"));
        // There is no XML declaration here, because one would have to be the very first thing and
        // the long comment could not precede it.
        auto document = [&](const std::string& body) {
            return c.before + "<qx:program xmlns:qx=\"" + c.ns + "\" qx:created-by=\"30007\">" + body + "</qx:program>";
        };
        // A valid document is read first under each namespace. Without it, the refusals below
        // could come from the namespace itself and not from the wrong content.
        auto p = formatsfixture::parseProgram(loader, document("<qx:group qx:name=\"g\" qx:coarse=\"3\"/>"));
        ASSERT_EQ(p->groups.size(), 1u);
        EXPECT_EQ(p->groups[0]->coarse, 3);
        // Here it is enough that some message comes back. Its position and wording are covered by
        // the test of the refusals above.
        for (const char* wrong : {"<qx:bogus/>", "<qx:group qx:colour=\"red\"/>", "<qx:group qx:playmode=\"Sideways\"/>"}) {
            const std::string what = formatsfixture::failure([&] { formatsfixture::parseProgram(loader, document(wrong)); });
            EXPECT_FALSE(what.empty()) << wrong;
        }
    }
}

// The setting is read once per process, so each value is tried in a fresh
// run of this binary that runs only the test below.
TEST(DocumentReader, ValidationCanBeSwitchedOffButValuesAreStillChecked) {
    // The flag tells whether the value switches validation off. "yes" is not among the accepted
    // words and leaves validation on, just as "0" does.
    struct Case {
        const char* value;
        bool off;
    };
    const Case cases[] = {{"TRUE", true}, {"1", true}, {"true", true}, {"yes", false}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string output;
        // The second variable tells the child process which behaviour to expect. It also serves as
        // the sign that the child was started from here.
        const int rc = formatsfixture::runSelf(
            "DocumentReaderInRun.*",
            {{"NO_SCHEMA_VALIDATION", c.value}, {"QX_FORMATS_EXPECT_VALIDATION", c.off ? "0" : "1"}}, &output);
        EXPECT_EQ(rc, 0) << output;
        // The exit code is not enough, since a run whose test was skipped also ends with 0. The
        // summary has to say that one test really passed.
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

TEST(DocumentReaderInRun, UnknownElementsAreIgnoredOnlyWithoutValidation) {
    const KRLib::EnvVar expected("QX_FORMATS_EXPECT_VALIDATION");
    // Set to "0" the variable is not empty but converts to false, so "not started by the test
    // above" and "validation is off" stay distinct.
    if (expected.empty()) GTEST_SKIP() << "run by the test above";
    TableLoader loader;
    // The check inside runs only when the parse succeeds. It shows that the group behind the
    // unknown element is still read and not dropped with it.
    const std::string unknown = formatsfixture::failure([&] {
        auto p = formatsfixture::parseProgram(loader, programDocument("<qx:bogus/>\n<qx:group qx:name=\"g\"/>\n"));
        EXPECT_EQ(p->groups.size(), 1u);
    });
    // With "1" expected a message must come, with "0" none may.
    EXPECT_EQ(unknown.empty(), !bool(expected)) << unknown;
    const std::string wrong = formatsfixture::failure(
        [&] { formatsfixture::parseProgram(loader, programDocument("<qx:group qx:playmode=\"Sideways\"/>\n")); });
    EXPECT_NE(wrong.find("Sideways"), std::string::npos) << "values are checked either way: " << wrong;
}

TEST(DocumentReader, NamesNoOutsideEntityOrDocumentTypeIsLoaded) {
    qxtest::TempDir dir;
    qxtest::writeFile(dir / "secret.txt", "SECRET");
    qxtest::writeFile(dir / "types.dtd", "<!ENTITY leak SYSTEM \"secret.txt\">");
    const std::string secret = (dir / "secret.txt").string();
    const std::string dtd = (dir / "types.dtd").string();
    // Three ways to name a file from a document: an outside document type that declares the
    // entity, an entity declared inside the document with a file as its content, and a parameter
    // entity that pulls the type file in.
    const std::string documents[] = {
        "<?xml version=\"1.0\"?>\n<!DOCTYPE qx:program SYSTEM \"" + dtd +
            "\">\n<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\" qx:name=\"&leak;\"/>\n",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE qx:program [<!ENTITY leak SYSTEM \"" + secret +
            "\">]>\n<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\"><qx:group "
            "qx:name=\"x\">&leak;</qx:group></qx:program>\n",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE qx:program [<!ENTITY % p SYSTEM \"" + dtd +
            "\"> %p;]>\n<qx:program xmlns:qx=\"http://quillo.audio/schemas/3.0/program\"/>\n",
    };
    for (const std::string& doc : documents) {
        // Each document gets a descriptor of its own, so events of one cannot be counted for the
        // next. Without IN_NONBLOCK the read below would hang when nothing was opened.
        int fd = inotify_init1(IN_NONBLOCK);
        ASSERT_GE(fd, 0);
        // The watch starts after the two files were written, so writing them is not seen. The
        // schemas lie in another folder and raise no event here.
        inotify_add_watch(fd, dir.path().c_str(), IN_OPEN);
        TableLoader loader;
        testing::internal::CaptureStderr();
        std::string name;
        // Refusing the document and reading it without the entity are both accepted, so the
        // exception is dropped. The name then stays empty.
        try {
            name = formatsfixture::parseProgram(loader, doc)->name;
        } catch (const std::exception&) {
        }
        testing::internal::GetCapturedStderr();
        // The kernel writes inotify_event records into the buffer, hence the alignment.
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        // A positive count means at least one open event. With none waiting, the read returns -1.
        EXPECT_LE(n, 0) << "a file of the folder was opened reading:\n" << doc;
        EXPECT_EQ(name.find("SECRET"), std::string::npos);
    }
}

TEST(DocumentReader, ReferencesByIndexOnlyInOlderDocuments) {
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    auto w = modelfixture::memoryWave(*context);
    const std::string body = "<qx:wave qx:id=\"1\" qx:path=\"12\"/>\n<qx:wave qx:id=\"2\" qx:path=\"&lt;none&gt;\"/>\n"
                             "<qx:group><qx:region qx:wave=\"1\"/></qx:group>\n";
    {
        TableLoader loader;
        loader.items["idx://#12"] = w;
        auto p = formatsfixture::parseProgram(loader, programDocument(body, ""));
        EXPECT_EQ(loader.indexed, std::vector<std::string>{"idx://#12"});
        EXPECT_TRUE(loader.loads.empty()) << "\"<none>\" asks nobody";
        EXPECT_EQ(p->groups.at(0)->regions.at(0)->wave().get(), w.get());
    }
    {
        // With "created-by" the same text is an ordinary reference. It reaches load() as "12", and
        // the table has the wave under that key.
        TableLoader loader;
        loader.items["12"] = w;
        auto p = formatsfixture::parseProgram(loader, programDocument(body));
        EXPECT_TRUE(loader.indexed.empty());
        EXPECT_EQ(loader.loads, std::vector<std::string>{"12"});
        EXPECT_EQ(p->groups.at(0)->regions.at(0)->wave().get(), w.get());
    }
}

// The loader throws for a reference it does not have. The parse goes on all the same, and the
// wave's id stays defined but stands for Wave::none().
TEST(DocumentReader, AMissingFileLeavesAnEmptyReferenceAndTheRestIsRead) {
    TableLoader loader;
    auto p = formatsfixture::parseProgram(
        loader, programDocument("<qx:wave qx:id=\"1\" qx:path=\"gone.wav\"/>\n<qx:group qx:name=\"after\">"
                                "<qx:region qx:wave=\"1\"/></qx:group>\n"));
    EXPECT_EQ(p->groups.at(0)->regions.at(0)->wave().get(), QX::Wave::none().get());
    EXPECT_EQ(static_cast<const QX::GroupParams&>(*p->groups.at(0)).name, "after");
}

// Unlike a missing file, an id that no wave element declares is an error in the document itself
// and ends the parse.
TEST(DocumentReader, AWaveIdTheDocumentDoesNotDefineFails) {
    TableLoader loader;
    const std::string what = formatsfixture::failure([&] {
        formatsfixture::parseProgram(loader, programDocument("<qx:group><qx:region qx:wave=\"7\"/></qx:group>\n"));
    });
    EXPECT_NE(what.find("No such wave: 7"), std::string::npos) << what;
}

TEST(DocumentReader, TheCreatorVersionIsThatOfEachDocument) {
    // A document without "created-by" is an older one, also when the
    // document read before it on the thread was a current one.
    auto context = KRLib::make_ref<QX::DeferredWaveContext>();
    // Both parses share this loader, so its records add up: loads comes from the first document,
    // indexed from the second. The wave is registered under the index URL alone, so the first
    // document's load fails as a missing file does.
    TableLoader loader;
    loader.items["idx://#3"] = modelfixture::memoryWave(*context);
    const std::string body = "<qx:wave qx:id=\"1\" qx:path=\"3\"/>\n";
    formatsfixture::parseProgram(loader, programDocument(body, "qx:created-by=\"30007\""));
    // The value outlives the parse, which is what the second document could wrongly inherit.
    EXPECT_EQ(QX::DocumentLoader::loading_compat_index, 30007);
    formatsfixture::parseProgram(loader, programDocument(body, ""));
    EXPECT_EQ(loader.indexed, std::vector<std::string>{"idx://#3"});
    EXPECT_EQ(loader.loads, std::vector<std::string>{"3"});
}

TEST(DocumentReader, OnlyDocumentKindsWithAReaderAreRead) {
    TableLoader loader;
    QX::Parser parser(loader);
    KRLib::IO::ByteInStream in("", 0);
    try {
        // An exception of another type would pass the handler and fail the test.
        parser.parse(QX::Bank::Item::Wave, ZEZuvu::SoundItem(), in);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid index");
    }
}

// Names are matched by namespace and local name, for attributes as well as elements, so the prefix
// text is free.
TEST(DocumentReader, AnotherPrefixForTheNamespaceMatchesTheSame) {
    TableLoader loader;
    auto p = formatsfixture::parseProgram(
        loader, "<p:program xmlns:p=\"http://quillo.audio/schemas/3.0/program\" p:name=\"Other\">"
                "<p:group p:name=\"g\" p:coarse=\"3\"/></p:program>");
    EXPECT_EQ(p->name, "Other");
    ASSERT_EQ(p->groups.size(), 1u);
    EXPECT_EQ(p->groups[0]->coarse, 3);
}

TEST(DocumentReader, NewGroupsTakeColoursFromThePalette) {
    QX::Program p;
    auto add = [&] {
        auto g = KRLib::make_ref<QX::Group>(std::string());
        // The colour is picked while the new group is not yet in the list, so the choice depends
        // on the earlier groups alone.
        QX::Parser::next_color(*g, p.groups);
        p.groups.push_back(g);
        return g->color;
    };
    const QX::Color first = add();
    const QX::Color second = add();
    EXPECT_NE(first, second);
    // Changes the group that got the second colour. The next pick sees a last group with a foreign
    // colour and gives the second colour once more, so three calls yield A, B, B.
    p.groups.back()->color = QX::Color(1, 2, 3, 4); // not in the palette
    const QX::Color third = add();
    EXPECT_NE(third, QX::Color(1, 2, 3, 4));
    EXPECT_EQ(third, second) << "after a colour outside the palette, the cursor's colour";
}
