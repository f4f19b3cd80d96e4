#include "imagefolder/ImageFolder.h"

#include "platform/Version.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Reads the command line before Qt starts: help and version end the run there (code 0), and
// neither they nor any other option is taken for the folder. Gives the exit code when the run
// ends there.
std::optional<int> readCommandLine(int argc, char** argv, const char* program,
                                   std::string& folder) {
    CLI::App command("Draws the images into FOLDER.", program);
    command.add_option("folder", folder, "the folder of the images, made when missing")->required();
    command.set_version_flag("--version", std::string(program) + " " + platform::kVersion,
                             "the program's version");
    try {
        command.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version go to standard output (code 0); a wrong command line is a usage error.
        return command.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

} // namespace

int runImageFolderTool(int argc, char** argv, const char* program,
                       const std::function<bool(const QDir& folder)>& draw) {
    std::string folder;
    if (const auto code = readCommandLine(argc, argv, program, folder))
        return *code;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QDir dir(QString::fromLocal8Bit(folder.c_str()));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    return draw(dir) ? 0 : 1;
}
