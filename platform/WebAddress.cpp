/*
 * Accepts a URL only when it is valid and has a host, with https always allowed and http only
 * under HttpOrHttps.
 */
#include "WebAddress.h"

namespace platform {

bool isWebAddress(const QUrl &url, WebScheme schemes) {
    const QString scheme = url.scheme().toLower();
    const bool https = scheme == QLatin1String("https");
    return url.isValid() && !url.host().isEmpty() &&
           (https || (schemes == HttpOrHttps && scheme == QLatin1String("http")));
}

} // namespace platform
