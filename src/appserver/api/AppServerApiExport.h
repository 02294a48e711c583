/*
 * Makes marked symbols visible outside the shared library holding them.
 */
#pragma once
#define APPSERVER_API_EXPORT __attribute__((visibility("default")))
