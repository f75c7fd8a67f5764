// The commands of torvel-cli.
#pragma once

#include "cli_args.h"

namespace torvel::cli {

int runIndicators(ArgList args);
int runDb(ArgList args);
int runPatient(ArgList args);
int runStudy(ArgList args);
int runClassifier(ArgList args);
int runProbe(ArgList args);
int runSetup(ArgList args);
int runPorts(ArgList args);
int runStudyOnAnalyser(ArgList args);
int runExport(ArgList args);
int runImport(ArgList args);
int runReport(ArgList args);
int runLis(ArgList args);

}  // namespace torvel::cli
