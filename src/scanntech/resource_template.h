// Filling the placeholders of the service's resource templates.
#pragma once

#include <string>
#include <string_view>

namespace monitor::scanntech {

struct ResourceValues {
    std::string idEmpresa;
    std::string idLocal;
    std::string estado;
    std::string idCaja;
};

/** A resource template with "{idEmpresa}", "{idLocal}", "{estado}" and "{idCaja}" filled in
 *  that order (in any letter case), each value percent-encoded as one path segment: whatever a
 *  value holds ("/", "?", "#", "..", blanks), it adds no path, query or fragment to the
 *  resource. The template's own text is left as written. */
std::string FillResourceTemplate(std::string_view templ, const ResourceValues& values);

}  // namespace monitor::scanntech
