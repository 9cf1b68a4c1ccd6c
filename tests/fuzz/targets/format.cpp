// The scanf-style scanner over outside text (the first byte picks one of
// the formats the system scans with), and the printf-style formatter over
// what was scanned.
#include <cstdio>
#include <string>

#include "foundation/format.h"
#include "tests/fuzz/support/fuzz_target.h"

namespace {

void scanAndPrint(unsigned choice, std::string_view input) {
    // Every variable starts at a known value because each format fills just some of them, and a
    // scan may stop early; the two prints below read nearly all of them whichever case ran.
    int i = 0, j = 0;
    unsigned u = 0;
    long l = 0;
    long long ll = 0;
    short h = 0;
    double d = 0;
    float f = 0;
    long double ld = 0;
    char c = 0;
    // Sixteen bytes hold the widest bounded field, "%15s", with its null. The scanner takes the
    // buffer's size as an extra argument after each string or set.
    char word[16] = {};
    char set[16] = {};
    // The choice wraps, so 10 runs case 2.
    switch (choice % 8) {
    case 0: KRLib::tscscanf(input, "%d %u %ld", &i, &u, &l); break;
    case 1: KRLib::tscscanf(input, "%lld:%hd%%%i", &ll, &h, &j); break;
    case 2: KRLib::tscscanf(input, "%f %lf %llf", &f, &d, &ld); break;
    case 3: KRLib::tscscanf(input, "%15s %c", word, sizeof word, &c); break;
    case 4: KRLib::tscscanf(input, "%[abc012]%n", set, sizeof set, &i); break;
    case 5: KRLib::tscscanf(input, "%x-%o", &u, &j); break;
    case 6: KRLib::tscscanf(input, "v%d.%d %3s", &i, &j, word, sizeof word); break;
    // The starred field is matched but stored nowhere, so it has no argument and i receives the
    // second number.
    default: KRLib::tscscanf(input, "%*d %d %5[^ ] %e", &i, set, sizeof set, &f); break;
    }
    // A c that was never scanned is still null, and a dot is printed in its place.
    qxfuzz::use(KRLib::sprint("%d|%05u|%-8ld|%+lld|%hd|%x|%o|%c", i, u, l, ll, int(h), u, unsigned(j), c ? c : '.').size());
    qxfuzz::use(KRLib::sprint("%.3f|%10.2e|%g|%.5s|%-12s", d, double(f), d, word, set).size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qxfuzz::Split in = qxfuzz::split(data, size);
    scanAndPrint(in.choice, qxfuzz::text(in.data, in.size));
    return 0;
}
