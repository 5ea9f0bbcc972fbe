// The posts of the extras' forms, told apart by their Action field:
//   add      a new account; refused when one of that name exists (names
//            compared as the account file compares them)
//   edit     writes the keys whose value differs from what the form showed,
//            merged with the changes made meanwhile (accounts/edit_merge.h):
//            a key both changed to different values is a conflict, and then
//            nothing is written and the form comes again with a choice
//            (ChoiceGroup=theirs|mine) for each such key
//   delete   removes the account's section, only while it is as the page showed it
//   import-preview, import
//            the preview of an uploaded CSV file and its confirmation (admin/extras/exchange.h)
//   restore  the confirmation of a backup's restore (admin/extras/restore.h)
// A post without Action is the program's plain update (admin/plain/update.h).
// Every post is checked as an update is: posted from a page of this site,
// names and values within their limits. Mistakes in the input get the form
// again, filled with what was typed, and the mistakes above it; failures of
// the system get the error page.
#pragma once

namespace admin {

void ApplyExtrasPost();

} // namespace admin
