// The two kinds of relation the models keep between records, found through the child table's
// reference to the parent table:
//   owned_one: the parent holds at most one child record, stored, replaced and deleted with it;
//     a child that is replaced or removed from its parent is deleted (orphan deletion);
//   unlink_on_delete: deleting the parent sets the children's reference to NULL, so they stay.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "sql_data/orm/session.h"
#include "sql_data/orm/table.h"

namespace sql_data::orm {

// The column of Child that refers to Parent's table.
template <class Parent, class Child>
const Field<Child>& referring_field() {
    for (const auto& field : Child::table().fields()) {
        if (field.column.references && field.column.references->table == Parent::table().name()) {
            return field;
        }
    }
    throw std::logic_error("table " + Child::table().name() + " has no reference to " +
                           Parent::table().name());
}

// The column of Parent that Child's reference points at.
template <class Parent, class Child>
const Field<Parent>& referred_field() {
    return Parent::table().field(referring_field<Parent, Child>().column.references->column);
}

template <class Parent, class Child>
Relation<Parent> owned_one(std::optional<Child> Parent::*slot) {
    // Points the child at its parent before it is stored.
    const auto attach = [](const Parent& parent, Child& child) {
        referring_field<Parent, Child>().set(child, referred_field<Parent, Child>().get(parent));
    };
    const auto children_of = [](Session& session, const Parent& parent) {
        return session.find_by<Child>(referring_field<Parent, Child>().column.name,
                                      referred_field<Parent, Child>().get(parent));
    };

    Relation<Parent> relation;
    relation.after_insert = [slot, attach](Session& session, Parent& parent) {
        if (auto& child = parent.*slot) {
            attach(parent, *child);
            session.insert(*child);
        }
    };
    relation.after_update = [slot, attach](Session& session, const Parent& stored,
                                           Parent& changed) {
        const auto& before = stored.*slot;
        auto& after = changed.*slot;
        if (after) {
            attach(changed, *after);
        }
        if (before && after && Child::table().same_columns(*before, *after)) {
            return;
        }
        if (before) {
            session.remove(*before);
        }
        if (after) {
            session.insert(*after);
        }
    };
    // Deletes what the database holds, whether or not the record in hand has it loaded.
    relation.before_delete = [children_of](Session& session, const Parent& parent) {
        for (const auto& child : children_of(session, parent)) {
            session.remove(child);
        }
    };
    relation.after_load = [slot, children_of](Session& session, Parent& parent) {
        auto children = children_of(session, parent);
        parent.*slot = children.empty() ? std::nullopt : std::optional<Child>(children.front());
    };
    return relation;
}

template <class Parent, class Child>
Relation<Parent> unlink_on_delete() {
    Relation<Parent> relation;
    relation.before_delete = [](Session& session, const Parent& parent) {
        const auto& reference = referring_field<Parent, Child>();
        for (const auto& child : session.find_by<Child>(
                 reference.column.name, referred_field<Parent, Child>().get(parent))) {
            Child unlinked = child;
            reference.set(unlinked, Value{});
            session.update(child, unlinked);
        }
    };
    return relation;
}

}  // namespace sql_data::orm
