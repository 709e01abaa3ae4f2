// The version 5 UUIDs of the FHIR resources, computed with nettle's SHA-1,
// against known values and against libuuid's own name-based UUIDs: the
// UUIDs already sent to servers must never change.
#include "export/name_uuid.h"

#include <gtest/gtest.h>
#include <uuid/uuid.h>

#include <random>
#include <string>

namespace aud {
namespace {

constexpr std::string_view our_space = "f292889c-e594-406e-b338-44732de4a2ff";

std::string libuuid_name_uuid(std::string_view space, const std::string& name)
{
    uuid_t space_bytes;
    EXPECT_EQ(uuid_parse(std::string(space).c_str(), space_bytes), 0);
    uuid_t id;
    uuid_generate_sha1(id, space_bytes, name.data(), name.size());
    char text[37];
    uuid_unparse_lower(id, text);
    return text;
}

TEST(NameUuid, KnownValues)
{
    // Written by hand from RFC 4122's definition, checked with a second
    // implementation: the DNS namespace's example, and two in ours.
    EXPECT_EQ(name_uuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8", {"python.org"}),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    EXPECT_EQ(name_uuid(our_space, {"Patient\n", "Ann", "\n", "Smith", "\n", "01/02/1980"}),
              "031467fc-e1b2-50fa-be9c-ebbcf988bc9f");
    EXPECT_EQ(name_uuid(our_space, {}), "015340eb-1f36-5bf6-bcdf-2b4080e5bc94");
    EXPECT_EQ(name_uuid(our_space, {"", ""}), "015340eb-1f36-5bf6-bcdf-2b4080e5bc94");
}

TEST(NameUuid, SameAsLibuuidForAnyNameCutAnywhere)
{
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    // Every length around SHA-1's 64-byte blocks, then long names.
    for (std::size_t length = 0; length < 20000; length += length < 300 ? 1 : 977) {
        std::string name(length, '\0');
        for (char& c : name) {
            c = static_cast<char>(byte(random));
        }
        const std::size_t cut = length == 0 ? 0 : random() % (length + 1);
        const std::size_t cut2 = cut + (length == cut ? 0 : random() % (length - cut + 1));
        const std::string_view whole(name);
        EXPECT_EQ(name_uuid(our_space, {whole.substr(0, cut), whole.substr(cut, cut2 - cut), whole.substr(cut2)}),
                  libuuid_name_uuid(our_space, name))
            << "length " << length << ", cut at " << cut << " and " << cut2;
    }
}

}  // namespace
}  // namespace aud
