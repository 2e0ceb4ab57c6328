// Writes the program's icon as PNG files for the hicolor theme: OUTPUT/NxN/apps/NAME.png.
//
//   make-icons OUTPUT NAME SIZE...
#include "ui/ProgramIcon.h"

#include <QDir>
#include <QString>

#include <cstdio>

// Exits with 2 on a short command line, and with 1 at the first size it cannot write; icons
// written before that size stay on disk.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make-icons OUTPUT NAME SIZE...\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        // toInt gives 0 for text that is no number, so "abc" fails the size check below just as
        // "-16" does.
        const int size = QString::fromLatin1(argv[i]).toInt();
        // With OUTPUT "out" and size 48 this is "out/48x48/apps", since one number fills both %2.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(output).arg(size);
        if (size <= 0 || !QDir().mkpath(folder) ||
            !programIconImage(size).save(QStringLiteral("%1/%2.png").arg(folder, name), "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write the %s icon\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
