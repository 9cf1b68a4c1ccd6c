/*
 * Checks that objects join their type's registry when constructed and leave it when destroyed,
 * read back as a list of names in registration order. The registry is shared by both tests, so
 * each relies on the other's objects being gone.
 */
#include "foundation/autoregistry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Provider : KRLib::AutoRegistered<Provider> {
    explicit Provider(std::string name) : name(std::move(name)) {}
    virtual ~Provider() = default;
    virtual std::string open() const { return name; }
    std::string name;
};

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto* p : KRLib::AutoRegistry<Provider>::installed()) out.push_back(p->open());
    return out;
}

TEST(AutoRegistry, ObjectsRegisterInOrderAndLeaveOnDestruction) {
    // The optional lets this object end after b and c, though it was registered first.
    std::optional<Provider> a("a");
    {
        Provider b("b");
        Provider c("c");
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
    a.reset();
    EXPECT_TRUE(names().empty());
}

TEST(AutoRegistry, ExplicitInstallAllowsDuplicatesAndRemoveErasesAll) {
    Provider a("a");
    KRLib::AutoRegistry<Provider>::install(&a);
    Provider b("b");
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "a", "b"}));
    // One call drops both entries for a, leaving none when its destructor runs later.
    KRLib::AutoRegistry<Provider>::remove(&a);
    EXPECT_EQ(names(), (std::vector<std::string>{"b"}));
}

} // namespace
