/*
 * Backs tests with unique scratch folders and an environment-configured fixtures folder.
 */
#include "TempDir.h"
#include <QDir>

TestDir::TestDir() : dir_(QDir::tempPath() + "/vemora-test-XXXXXX") {}

QString fixturePath(const QString& name) { return QDir(qEnvironmentVariable("VEMORA_TEST_FIXTURES")).filePath(name); }
