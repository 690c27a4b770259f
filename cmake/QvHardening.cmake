# Debian's hardening (what `dpkg-buildflags` gives with hardening=+all), for every build, so
# the tests run on what ships. Fortify is left out under the sanitizers: it replaces the very
# calls AddressSanitizer intercepts.
option(QV_HARDEN "Build with Debian's hardening flags" ON)
if(QV_HARDEN)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection
    -Wformat -Werror=format-security)
  if(NOT QV_SANITIZE AND NOT QV_BUILD_FUZZ)
    # Fortify needs optimisation; a Debug build has none and would only warn.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
