/*
 * Gives a symbol default visibility, keeping it exported under hidden-by-default builds.
 */
#pragma once
#define ZIDIDUDUVAR_EXPORT __attribute__((visibility("default")))
