#pragma once

// The forms keep the names of their design on purpose, in its spelling and in
// the global namespace: the classes TForm1 to TForm6 and their references
// Form1 to Form6, their controls (GridPanel1, IdHTTP1, FSImageHL ...), their
// handlers (FSImageClick, RestoreFromTray ...) and the worker MyThread, so
// that each can be found by the name the form gives it. Everything else is
// camelCase in korvane::.

namespace korvane {

// Sets a form's global reference while the form exists. Declared as a form's
// first member, it sets the reference before the form's own creation code runs
// and clears it again even when that code throws.
template<typename Form> class FormReference
{
public:
    FormReference(Form *&reference, Form *form)
        : m_reference(reference)
    {
        reference = form;
    }
    ~FormReference() { m_reference = nullptr; }
    FormReference(const FormReference &) = delete;
    FormReference &operator=(const FormReference &) = delete;

private:
    Form *&m_reference;
};

} // namespace korvane
