#pragma once

#include <QString>

// Whether a text holds anything a reader would see. Text made only of white space, control
// characters and characters drawn as nothing (format characters such as zero-width spaces,
// joiners and direction marks, variation selectors, fillers: Unicode's default-ignorable code
// points) is blank: every road a text comes in by (the bus, the command line, files, the
// panels) refuses it as it refuses an empty one.
//
//   if (QVVisibleText::isBlank(text))
//       return refuseAsBlank();
namespace QVVisibleText {

bool isBlank(const QString &text);

} // namespace QVVisibleText
