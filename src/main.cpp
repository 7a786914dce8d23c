/*
 * Creates the Qt application, initialises the file types and returns 0.
 */
#include "app/FileTypes.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    FileTypeGroup1::Initialize();
    return 0;
}
