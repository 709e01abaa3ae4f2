#pragma once

#include <string>
#include <string_view>

#include "export/fhir.h"
#include "record/report_reader.h"

namespace aud::test {

// What append_fhir_bundle appends for `report`, written the plain way.
void plain_fhir_bundle(std::string& out, const Report& report, std::string_view base = fhir_default_base);

}  // namespace aud::test
