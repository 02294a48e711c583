#pragma once

// Qt's own texts (the standard buttons of dialogs and message boxes, the
// context menus of edits) in Spanish, like every other text of the system,
// whatever the machine's language. False when Qt's Spanish translation is
// not installed: those texts then stay in English.
bool installSpanishQtTexts();
