#pragma once

#include <QString>
#include <QStringList>

// The options the program takes, checked before anything starts: its own (those of the manual
// page, --service of the autostart entry, the web-engine check) and Qt's own (-platform, -display,
// -style...). An unknown option or a bare word is refused, as an unknown action is; --help and
// --version answer on standard output. None of these opens or raises a window.
//
//   const QVCommandLineOptions::Check check = QVCommandLineOptions::check(arguments);
//   if (check.request == QVCommandLineOptions::Request::Help)
//       return print(QVCommandLineOptions::usage()), 0;
namespace QVCommandLineOptions {

enum class Request { Run, Help, Version };
struct Check {
    Request request = Request::Run;
    QString error; // why the command line cannot be run; empty when it can
};

// `arguments` as main() has them, the program first.
Check check(const QStringList &arguments);
// The text --help prints: every option of the manual page.
QString usage();
// The line --version prints.
QString version();

inline constexpr const char *kHelpOption = "--help";
inline constexpr const char *kVersionOption = "--version";

} // namespace QVCommandLineOptions
