#pragma once

namespace quillmap {

// Qt's application objects set the C library's locale from the environment, and numbers in
// files are read with strtod, which then wants that locale's decimal separator (a comma under
// de_DE, say). Called right after the application object is made, this puts the numeric
// category back to "C"; texts for the user are formatted by Qt and keep their own rules.
void useCNumberLocale();

}  // namespace quillmap
