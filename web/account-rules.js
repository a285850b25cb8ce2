// The account's name and password as the server checks them, so that the page says what is
// wrong before it sends anything: a name of 1 to 14 characters, as the game's name field takes
// them, printable ASCII without the double quote and without a blank at either end, and none of
// the names the server keeps for itself; a password of at least 8 characters.
export const kNameLength = 14;
export const kPasswordLength = 8;
const kReserved = new Set(["ADMIN", "ADMINISTRATOR", "ROOT", "GUEST", "SERVER", "SYSTEM", "ISKARN",
  "THE ISKARN", "OPERATOR", "MODERATOR", "SUPPORT", "ANONYMOUS", "NOBODY", "API", "WS", "LOBBY",
  "GAMES", "ENDED", "STATE", "CONNECTION", "NULL", "ISKARN-SERVER"]);

// Letters folded as the name field types them: "Brand" and "BRAND" are one account.
export function nameKey(name) {
  return String(name).replace(/[a-z]/g, (c) => c.toUpperCase());
}

// What is wrong with `name` (the sentence the server would answer), or null.
export function nameProblem(name) {
  const text = String(name ?? "");
  if (text.length === 0) return "A name needs at least one character.";
  if (text.length > kNameLength) return "A name has at most 14 characters.";
  if (text.includes('"')) return "A name cannot hold a double quote.";
  if (!/^[\x20-\x7e]*$/.test(text)) {
    return "A name holds letters, digits, blanks and the signs of the keyboard alone.";
  }
  if (text.startsWith(" ") || text.endsWith(" ")) return "A name cannot begin or end with a blank.";
  if (kReserved.has(nameKey(text))) return "This name is kept for the server.";
  return null;
}

export function passwordProblem(password) {
  if ([...String(password ?? "")].length < kPasswordLength) {
    return `A password needs at least ${kPasswordLength} characters.`;
  }
  return null;
}
