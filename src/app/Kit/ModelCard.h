#pragma once

#include "app/Kit/Card.h"

#include <functional>
#include <utility>
#include <vector>

namespace lumetra {

// A card drawn from a presenter's model. A model with the same layout as the one shown (only readings,
// times and colours differ) updates the widgets in place through what the last build registered with
// follow(), so a screen reader keeps its place; a model of another layout has the widgets built again.
template <class Model> class ModelCard : public Card {
public:
    void setModel(Model model) {
        if (model == m_model)
            return;
        const bool inPlace = sameLayout(model, m_model);
        m_model = std::move(model);
        if (inPlace) {
            for (const Apply& apply : m_apply)
                apply(m_model);
            return;
        }
        m_apply.clear();
        rebuild();
    }
    const Model& model() const { return m_model; }

protected:
    // Updates the widgets of the last build to a model of the same layout.
    using Apply = std::function<void(const Model&)>;

    ModelCard(double padding, Model model, QWidget* parent)
        : Card(padding, parent), m_model(std::move(model)) {}

    // Models alike in this have the same widgets.
    virtual bool sameLayout(const Model& a, const Model& b) const = 0;
    // Builds the widgets again for model(), following it with follow().
    virtual void rebuild() = 0;
    void follow(Apply apply) { m_apply.push_back(std::move(apply)); }

private:
    Model m_model;
    std::vector<Apply> m_apply;
};

} // namespace lumetra
