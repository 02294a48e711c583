/*
 * Marks the symbols that stay visible when the rest are hidden.
 */
#pragma once
#define VPLATFORM_EXPORT __attribute__((visibility("default")))
