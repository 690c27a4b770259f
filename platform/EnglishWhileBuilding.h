#pragma once

namespace platform {

// Marks, on one thread, the building of an object that the program's translator calls into (the
// interface language, the settings it reads). A Qt string asked for meanwhile on that thread (the
// error text of a settings file that does not open) is answered in English: the translator would
// otherwise reach the very object being built and wait for it for good.
//
//   Thing::Thing() { const platform::EnglishWhileBuilding building; ...reads the settings... }
//   if (platform::EnglishWhileBuilding::active()) return {};   // in the translator: Qt's English
class EnglishWhileBuilding {
public:
    EnglishWhileBuilding();
    ~EnglishWhileBuilding();
    EnglishWhileBuilding(const EnglishWhileBuilding &) = delete;
    EnglishWhileBuilding &operator=(const EnglishWhileBuilding &) = delete;

    static bool active(); // on this thread
};

} // namespace platform
