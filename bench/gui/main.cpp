// Entry of varnok_gui_bench: a QApplication exists for the whole run, on the
// offscreen platform unless QT_QPA_PLATFORM names another, and the resources
// are the build tree's copy unless VARNOK_RESOURCES names others.

#include <benchmark/benchmark.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("VARNOK_RESOURCES")) qputenv("VARNOK_RESOURCES", VARNOK_RESOURCES_BUILD_DIR);
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
