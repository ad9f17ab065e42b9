#include "cli/CommandLine.h"
#include "component/PDFTessaroCom.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    using tessaro::CCommandLine;
    tessaro::PDFTessaroCom component;
    CCommandLine commandLine;
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (commandLine.parse(args, component)) {
    case CCommandLine::Action::help:
        std::cout << CCommandLine::helpText();
        return 0;
    case CCommandLine::Action::version:
        std::cout << "pdftessaro " << PDFTESSARO_VERSION << "\n";
        return 0;
    case CCommandLine::Action::usageError:
        std::cerr << "pdftessaro: " << commandLine.error() << "\nTry 'pdftessaro --help'.\n";
        return 2;
    case CCommandLine::Action::run:
        break;
    }
    const auto& image = commandLine.image();
    const std::string result = component.getPDFTessaroFile(commandLine.input().c_str(), commandLine.output().c_str(),
                                                           image ? image->c_str() : nullptr, "");
    std::fflush(stdout);
    std::cout << std::endl;  // the job's progress texts end without a line break
    if (result.empty()) return 0;
    std::cerr << result << (result.back() == '\n' ? "" : "\n");
    return 1;
}
