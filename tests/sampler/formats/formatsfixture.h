#pragma once
// Helpers of the document tests: a PathInfo that names items by their URL,
// a loader over a table of items made by the test, writing documents to
// bytes and reading them back, and the schemas of the bundle the build
// made, for the reader and for xmllint.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/stream.h"
#include "sampler/formats/builder.h"
#include "sampler/formats/documentschemas.h"
#include "sampler/formats/parser.h"
#include "sampler/model.h"
#include "tests/support/testenv.h"

namespace formatsfixture {

inline std::filesystem::path schemaFolder() {
    const std::filesystem::path bundle = std::filesystem::path(QX_BUNDLE_DIR) / "Contents" / "Resources";
    if (std::filesystem::exists(bundle / "program.xsd")) return bundle;
    return std::filesystem::path(QX_SOURCE_DIR) / "sampler" / "formats" / "schemas";
}

// The reader takes its schemas from the built bundle; set before any parse.
inline bool useBundleSchemas() {
    static const bool done = [] {
        QX::DocumentSchemas::source(
            [](const std::string& name) { return qxtest::readFile(schemaFolder() / name); });
        return true;
    }();
    return done;
}

// Items are named by their URL text; the state container and the saver
// have their own rules.
class UrlPaths : public QX::PathInfo {
public:
    std::string path_for(const QX::WaveMatrix& m) const override { return m.url.str(); }
    std::string path_for(const QX::Program& p) const override { return p.url.str(); }
    std::string path_for(const QX::Performance& p) const override { return p.url.str(); }
    std::string path_for(const QX::Wave& w) const override { return w.url.str(); }
    std::string path_for(const QX::Icon& i) const override { return i.url.str(); }
};

// Hands out the items a test registered under reference texts and
// records every question.
class TableLoader : public QX::DocumentLoader {
public:
    QX::LoadResult load(QX::Bank::Item, const std::string& reference) override {
        loads.push_back(reference);
        auto it = items.find(reference);
        if (it == items.end()) throw std::runtime_error("Could not find file " + reference);
        bank_.add(it->second);
        return it->second;
    }
    QX::LoadResult loaded(QX::Bank::Item, const KRLib::URL& url) override {
        indexed.push_back(url.str());
        auto it = items.find(url.str());
        return it == items.end() ? QX::LoadResult() : it->second;
    }
    KRLib::URL resolve(const std::string& reference) override { return KRLib::URL(reference); }
    QX::Bank& bank() override { return bank_; }

    std::map<std::string, QX::LoadResult> items;
    std::vector<std::string> loads;
    std::vector<std::string> indexed;
    QX::Bank bank_;
};

template <class Item>
std::string store(const Item& item, QX::Builder::Form form = QX::Builder::Form::File) {
    UrlPaths paths;
    KRLib::IO::ByteStream out;
    QX::Builder(paths, form).store(out, item);
    out.flush();
    return std::string(out.data().begin(), out.data().end());
}

template <class T>
KRLib::Ref<T> parse(TableLoader& loader, QX::Bank::Item kind, std::string_view document,
                    const std::string& url = "file:///docs/item") {
    useBundleSchemas();
    KRLib::IO::ByteInStream in(document.data(), document.size());
    QX::Parser parser(loader);
    QX::LoadResult result = parser.parse(kind, ZEZuvu::SoundItem(KRLib::URL(url)), in);
    return std::get<KRLib::Ref<T>>(result);
}

// Reads a bank document into the loader's bank.
inline void parseBank(TableLoader& loader, std::string_view document, const std::string& url = "file:///docs/b.qxbank") {
    useBundleSchemas();
    KRLib::IO::ByteInStream in(document.data(), document.size());
    QX::Parser(loader).parseBank(ZEZuvu::SoundItem(KRLib::URL(url)), in);
}

inline KRLib::Ref<QX::Program> parseProgram(TableLoader& loader, std::string_view document) {
    return parse<QX::Program>(loader, QX::Bank::Item::Program, document);
}

// The message a failing parse ends with; "" when it succeeds.
template <class F>
std::string failure(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::string what = e.what();
        try {
            std::rethrow_if_nested(e);
        } catch (const std::exception& inner) {
            what += " | " + std::string(inner.what());
        }
        return what;
    }
    return "";
}

// Runs the tests of this binary that `filter` picks in a fresh process with
// the variables set (settings read once per process); returns its exit code
// and output.
inline int runSelf(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& variables,
                   std::string* output) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
    const int rc = qxtest::runCommand({self, "--gtest_filter=" + filter}, output);
    for (const auto& [name, value] : variables) ::unsetenv(name.c_str());
    return rc;
}

// Runs xmllint over the document against a schema of the document's
// namespace that includes the bundle's resource of its kind; returns its
// exit code and output.
inline int xmllint(std::string_view document, std::string_view kind, std::string* output) {
    qxtest::TempDir dir;
    const std::string ns = QX::document_namespace(QX::schema_base_uri, QX::bank_version, kind);
    const std::string schema = "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "targetNamespace=\"" + ns + "\" elementFormDefault=\"qualified\" "
                               "attributeFormDefault=\"qualified\">\n<xs:include schemaLocation=\"" +
                               (schemaFolder() / (std::string(kind) + ".xsd")).string() + "\"/>\n</xs:schema>\n";
    qxtest::writeFile(dir / "schema.xsd", schema);
    qxtest::writeFile(dir / "document.xml", document);
    return qxtest::runCommand({"xmllint", "--noout", "--nonet", "--schema", (dir / "schema.xsd").string(),
                               (dir / "document.xml").string()},
                              output);
}

} // namespace formatsfixture
