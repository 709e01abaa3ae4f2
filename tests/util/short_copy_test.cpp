// A short copy leaves exactly what a plain byte-by-byte copy leaves, and
// touches no byte outside the count (seen under the address sanitizer).
#include "util/short_copy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace aud {
namespace {

TEST(ShortCopy, CopiesEveryCountAtEveryAlignmentAndNothingAround)
{
    for (std::size_t count = 0; count <= 40; ++count) {
        for (std::size_t alignment = 0; alignment < 16; ++alignment) {
            // The source in memory of exactly its size; the target with
            // guard bytes on both sides.
            const auto source = std::make_unique<char[]>(alignment + count);
            for (std::size_t i = 0; i < count; ++i) {
                source[alignment + i] = static_cast<char>('a' + i % 26);
            }
            std::string target(count + 2 * alignment + 2, '#');
            short_copy(target.data() + alignment + 1, source.get() + alignment, count);
            std::string expected(count + 2 * alignment + 2, '#');
            for (std::size_t i = 0; i < count; ++i) {
                expected[alignment + 1 + i] = source[alignment + i];
            }
            ASSERT_EQ(target, expected) << count << " bytes, alignment " << alignment;
        }
    }
}

}  // namespace
}  // namespace aud
