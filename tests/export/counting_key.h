#pragma once

#include "export/key_file.h"

namespace aud::test {

// A key of the 32 bytes 0, 1, ... 31: known, so that expectations worked out
// elsewhere (with another HMAC) can be written down.
inline Key counting_key()
{
    Key key;
    for (int i = 0; i < 32; ++i) {
        key.bytes += static_cast<char>(i);
    }
    return key;
}

}  // namespace aud::test
