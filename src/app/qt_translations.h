#pragma once

#include <memory>

class QTranslator;

// Qt's own Russian texts (qtbase_ru from Qt's translations folder), so that its standard dialogs,
// buttons and the child windows' system menu speak the language of the program's own texts,
// whatever the user's locale. Installed in the running application until the translator is
// destroyed; nothing when Qt's translations are not installed.
std::unique_ptr<QTranslator> LoadQtTranslations();
