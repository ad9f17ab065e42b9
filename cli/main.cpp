/*
 * Turns the command line into an exit status. One component is given first to the parser, together
 * with the arguments, and then to the runner, so both work on the same object; help, version and
 * usage errors return before the runner is built.
 */
#include "cli/CommandLine.h"
#include "cli/CommandRunner.h"
#include "component/PDFTessaroCom.h"
#include "platform/Console.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    using tessaro::CCommandLine;
    using tessaro::CCommandRunner;
    try {
        tessaro::platform::removeTemporariesOnInterrupt();
        tessaro::PDFTessaroCom component;
        CCommandLine commandLine;
        switch (commandLine.parse(tessaro::platform::commandArguments(argc, argv), component)) {
        case CCommandLine::Action::help:
            std::fputs(CCommandLine::helpText().c_str(), stdout);
            return CCommandRunner::kDone;
        case CCommandLine::Action::version:
            std::fputs("pdftessaro " PDFTESSARO_VERSION "\n", stdout);
            return CCommandRunner::kDone;
        case CCommandLine::Action::usageError:
            std::fputs(("pdftessaro: " + commandLine.error() + "\nTry 'pdftessaro --help'.\n").c_str(), stderr);
            return CCommandRunner::kBadUsage;
        case CCommandLine::Action::run:
            // The one case that goes on to the runner; the others return from inside the switch.
            break;
        }
        return CCommandRunner(commandLine, component).run();
    } catch (const std::exception& e) {
        // Out of memory, say: the automation object itself answers every
        // failure of a job with a text.
        std::fputs((std::string("pdftessaro: ") + e.what() + "\n").c_str(), stderr);
        // Reached too when building the component or parsing throws, since both happen inside the
        // try.
        return CCommandRunner::kFailed;
    }
}
