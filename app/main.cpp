#include "platform/ResourceLimits.h"
#include "startup/QVApplicationMain.h"

int main(int argc, char *argv[]) {
    // Before anything opens a descriptor; the web engine's helpers inherit it too.
    platform::ResourceLimits::raiseDescriptorLimit();
    // Ready before anything else can fail.
    QVApplicationMain::installCrashReporting();
    return QVApplicationMain::exit(QVApplicationMain::run(argc, argv));
}
