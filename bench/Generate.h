#pragma once

#include "platform/Database.h"

#include <QString>

namespace bench {

struct Size {
    int characters = 100000;
    int perSection = 10000;
    int links = 50000;
    int textLength = 200;

    Size Scaled(double factor) const;
};

// Builds a fablary through the program's own schema step and fills it.
void GenerateFablary(const QString& path, const Size& size);

// Builds a fablary through the schema step whose one filled section is the
// characters: that many of them, with texts as long as the ordinary data's,
// and the story profile. Every other section is empty.
void GenerateOneSectionFablary(const QString& path, int characters);

} // namespace bench
