/*
 * Keeps marked symbols exported from the shared library under hidden default visibility.
 */
#pragma once
#define VREPORT_EXPORT __attribute__((visibility("default")))
