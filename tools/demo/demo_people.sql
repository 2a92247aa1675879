-- The demo object's table for the one-trip page of "comhost serve" (./dev demo, browser tests).
CREATE TABLE IF NOT EXISTS demo_people (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name VARCHAR(200),
  amount DECIMAL(12,2)
);
