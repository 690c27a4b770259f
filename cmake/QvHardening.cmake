# Debian's hardening (what `dpkg-buildflags` gives with hardening=+all), for every build, so
# the tests run on what ships. Fortify is left out under the sanitizers: it replaces the very
# calls AddressSanitizer intercepts.
option(QV_HARDEN "Build with Debian's hardening flags" ON)
if(QV_HARDEN)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # As dpkg-buildflags does, only where the target has them (control-flow protection is x86's).
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QV_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
  if(NOT QV_SANITIZE AND NOT QV_BUILD_FUZZ)
    # Fortify needs optimisation; a Debug build has none and would only warn.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
