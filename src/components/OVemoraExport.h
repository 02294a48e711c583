/*
 * Marks symbols to stay visible outside a library built with hidden visibility.
 */
#pragma once
#define OVEMORA_EXPORT __attribute__((visibility("default")))
