/*
 * Keeps marked symbols exported even when the build hides the rest.
 */
#pragma once
#define APPSERVER_CORE_EXPORT __attribute__((visibility("default")))
