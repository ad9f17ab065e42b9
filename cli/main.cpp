/*
 * Turns the arguments into one run of the automation object and its outcome into the exit status.
 * Parsing puts the options on the component, which the runner then works with; help, version and
 * usage errors return before a runner is made.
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
        // Comes before the run, which may create temporary files for standard input and output.
        tessaro::platform::removeTemporariesOnInterrupt();
        tessaro::PDFTessaroCom component;
        CCommandLine commandLine;
        switch (commandLine.parse(tessaro::platform::commandArguments(argc, argv), component)) {
        case CCommandLine::Action::help:
            tessaro::platform::writeText(stdout, CCommandLine::helpText());
            return CCommandRunner::kDone;
        case CCommandLine::Action::version:
            tessaro::platform::writeText(stdout, "pdftessaro " PDFTESSARO_VERSION "\n");
            return CCommandRunner::kDone;
        case CCommandLine::Action::usageError:
            tessaro::platform::writeText(stderr, "pdftessaro: " + commandLine.error() + "\nTry 'pdftessaro --help'.\n");
            return CCommandRunner::kBadUsage;
        case CCommandLine::Action::run:
            break;
        }
        // The runner holds references to both objects, so they must outlive it.
        return CCommandRunner(commandLine, component).run();
    } catch (const std::exception& e) {
        // Out of memory, say: the automation object itself answers every
        // failure of a job with a text.
        tessaro::platform::writeText(stderr, std::string("pdftessaro: ") + e.what() + "\n");
        // The same status as a failed job; kBadUsage is returned only for a usage error.
        return CCommandRunner::kFailed;
    }
}
