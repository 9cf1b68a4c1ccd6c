// The bank document: settings, controllers, automation offsets, outputs
// and item lists written and read back; older forms of the automation
// parameter; which performance is current.
#include <gtest/gtest.h>

#include "tests/sampler/formats/formatsfixture.h"
#include "tests/sampler/modelfixture.h"

namespace {

using formatsfixture::TableLoader;

// Tests get their bank text either by storing a QX::Bank or by wrapping handwritten elements with
// document(), then hand it to parseBank and inspect loader.bank(). Paths in the text resolve
// through the loader's items table, so an item has to be registered under its URL before parsing.
// Where leftovers of an earlier read could hide a failure, a test takes a new TableLoader.
struct BankDocument : ::testing::Test {
    KRLib::Ref<QX::DeferredWaveContext> context = KRLib::make_ref<QX::DeferredWaveContext>();
    TableLoader loader;

    template <class T>
    KRLib::Ref<T> item(const std::string& url) {
        // The table and the caller share one object, which lets tests compare the performance read
        // back by pointer.
        auto i = KRLib::make_ref<T>(ZEZuvu::SoundItem(KRLib::URL(url)));
        loader.items[url] = i;
        return i;
    }
    static std::string document(const std::string& body, const std::string& version = "30007") {
        return "<qx:bank xmlns:qx=\"http://quillo.audio/schemas/3.0/bank\" qx:created-by=\"" + version + "\">" + body +
               "</qx:bank>";
    }
};

} // namespace

TEST_F(BankDocument, SurvivesWriteReadWriteWithTheCurrentPerformanceAndControllers) {
    QX::Bank bank;
    bank.quality = QX::Quality::Higher;
    bank.programChangeMode = QX::ProgChangeMode::Program;
    bank.useBankSelect = true;
    bank.xctrl[0] = QX::XControl{7, 10};
    bank.xctrl[15] = QX::XControl{74, -3};
    // Both ends of the range plus a one-digit position, which is written zero-padded as "Param
    // 05".
    bank.automationOffsets[0] = 0.25f;
    bank.automationOffsets[5] = 0.5f;
    bank.automationOffsets[127] = 1.0f;
    bank.outputs = {ZEZuvu::BusMode::Stereo, ZEZuvu::BusMode::Mono, ZEZuvu::BusMode::Stereo};
    bank.waves = {modelfixture::memoryWave(*context, {}, "file:///docs/w1.wav")};
    // This wave comes from modelfixture rather than item(), so it must be entered in the table by
    // hand.
    loader.items["file:///docs/w1.wav"] = bank.waves[0];
    bank.matrices = {item<QX::WaveMatrix>("file:///docs/m.qxmatrix")};
    bank.programs = {item<QX::Program>("file:///docs/p1.qxprog"), item<QX::Program>("file:///docs/p2.qxprog")};
    bank.performances = {item<QX::Performance>("file:///docs/f1.qxperf"), item<QX::Performance>("file:///docs/f2.qxperf")};
    // Deliberately the second one: the first is current by default, so a lost active mark would go
    // unnoticed with performances[0].
    bank.current = bank.performances[1];

    const std::string first = formatsfixture::store(bank);
    formatsfixture::parseBank(loader, first);
    const QX::Bank& read = loader.bank();
    // Equal text alone would also pass if the writer dropped a value both times, hence the
    // comparisons by field that follow.
    EXPECT_EQ(formatsfixture::store(read), first);
    EXPECT_EQ(read.current.get(), bank.performances[1].get());
    EXPECT_EQ(read.xctrl, bank.xctrl);
    EXPECT_EQ(read.automationOffsets, bank.automationOffsets);
    EXPECT_EQ(read.outputs, bank.outputs);
    EXPECT_EQ(read.quality, QX::Quality::Higher);
    EXPECT_EQ(read.programChangeMode, QX::ProgChangeMode::Program);
    EXPECT_TRUE(read.useBankSelect);
    EXPECT_EQ(read.url.str(), "file:///docs/b.qxbank");
    EXPECT_NE(first.find("qx:param=\"Param 05\""), std::string::npos) << first;
    std::string lint;
    EXPECT_EQ(formatsfixture::xmllint(first, QX::Kind::bank, &lint), 0) << lint << first;
}

TEST_F(BankDocument, AnEmptyBankListsControllersAndMidiOnly) {
    const std::string doc = formatsfixture::store(QX::Bank());
    std::size_t xctrl = 0;
    for (std::size_t at = doc.find("<qx:xctrl "); at != std::string::npos; at = doc.find("<qx:xctrl ", at + 1)) ++xctrl;
    EXPECT_EQ(xctrl, 16u);
    EXPECT_NE(doc.find("<qx:midi qx:program-change-mode=\"Performance\" qx:use-bank-select=\"0\"/>"), std::string::npos);
    // Each string is an open prefix and matches longer element names too. The leading "<" keeps
    // the qx:program-change-mode attribute from counting as a program.
    for (const char* absent : {"<qx:automation", "<qx:wave", "<qx:program", "<qx:performance", "<qx:output"})
        EXPECT_EQ(doc.find(absent), std::string::npos) << absent;
    EXPECT_NE(doc.find("qx:quality=\"Default\""), std::string::npos);
}

TEST_F(BankDocument, AutomationParametersInEveryWrittenForm) {
    struct Case {
        const char* param;
        const char* version;
        std::size_t position;
    };
    // The creating version decides how a named parameter is placed: "Param 05" is position 5 under
    // 30007 but 69 under 20000. A bare number is the position itself.
    const Case cases[] = {{"5", "30007", 5}, {"Param 05", "30007", 5}, {"Param 127", "30007", 127},
                          {"Param 05", "20000", 69}, {"0", "30007", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        // Two successive cases expect position 5, so with a shared loader the second could pass on
        // the first one's offset.
        TableLoader fresh;
        formatsfixture::parseBank(
            fresh, document("<qx:automation qx:offset=\"50%\" qx:param=\"" + std::string(c.param) + "\"/>", c.version));
        EXPECT_FLOAT_EQ(fresh.bank().automationOffsets[c.position], 0.5f);
    }
    TableLoader failing;
    // failure() yields the error text, which must name the rejected parameter.
    EXPECT_NE(formatsfixture::failure([&] {
                  formatsfixture::parseBank(failing, document("<qx:automation qx:offset=\"50%\" qx:param=\"Vel\"/>"));
              }).find("Vel"),
              std::string::npos);
    // 128 is one past the last position, 127; a non-empty text is enough here.
    EXPECT_NE(formatsfixture::failure([&] {
                  formatsfixture::parseBank(failing, document("<qx:automation qx:offset=\"50%\" qx:param=\"128\"/>"));
              }),
              "");
}

TEST_F(BankDocument, WithoutAnActivePerformanceTheFirstIsCurrent) {
    auto f1 = item<QX::Performance>("f1");
    // Registered so that it loads as well; the choice is then between two available performances.
    item<QX::Performance>("f2");
    formatsfixture::parseBank(loader, document("<qx:performance qx:path=\"f1\"/><qx:performance qx:path=\"f2\"/>"));
    EXPECT_EQ(loader.bank().current.get(), f1.get());

    TableLoader other;
    auto g1 = KRLib::make_ref<QX::Performance>(ZEZuvu::SoundItem(KRLib::URL("g1")));
    other.items["g1"] = g1;
    // "missing" has no entry in the table, so the load fails and the bank lists g1 alone, without
    // a placeholder.
    formatsfixture::parseBank(other, document("<qx:performance qx:path=\"g1\"/>"
                                              "<qx:performance qx:path=\"missing\" qx:active=\"true\"/>"));
    EXPECT_EQ(other.bank().current.get(), g1.get()) << "an active performance that failed to load changes nothing";
    EXPECT_EQ(other.bank().performances.size(), 1u);
}

TEST_F(BankDocument, OlderSpellingsAndFlags) {
    formatsfixture::parseBank(loader, document("<qx:midi qx:use-bank-select=\"true\"/>"));
    EXPECT_TRUE(loader.bank().useBankSelect);
    TableLoader older;
    // Written out in full because document() fixes the 3.0 namespace; here the quality comes from
    // qx:interpolation, with "Sinc64" read as Offline1.
    formatsfixture::parseBank(older, "<qx:bank xmlns:qx=\"http://quillo.audio/schemas/2.0/bank\" "
                                     "qx:interpolation=\"Sinc64\"><qx:midi qx:use-bank-select=\"1\"/></qx:bank>");
    EXPECT_EQ(older.bank().quality, QX::Quality::Offline1);
    EXPECT_TRUE(older.bank().useBankSelect);
}
