#pragma once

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
